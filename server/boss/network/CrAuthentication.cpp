#include "boss/network/CrAuthentication.h"

#include "serialization/MsgPack.h"

#include <msgpack.hpp>

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace {

using Key = CrAuthentication::Key;

// What the server knows; replaced as a whole under the mutex.
struct ServerCredentials {
    bool enabled = false;
    std::string userName;
    Key key {};
    std::string salt;
    bool haveDummy = false;
    Key dummyKey {};
    std::array<unsigned char, 32> nameSecret {};
};

std::mutex& stateMutex()
{
    static std::mutex mutex;
    return mutex;
}

ServerCredentials& credentials()
{
    static ServerCredentials state;
    return state;
}

std::mutex& randomMutex()
{
    static std::mutex mutex;
    return mutex;
}

CrAuthentication::RandomSource& randomSource()
{
    static CrAuthentication::RandomSource source;
    return source;
}

std::atomic<std::uint64_t> derivations { 0 };

bool opensslRandom(unsigned char* out, std::size_t size)
{
    return size <= static_cast<std::size_t>(INT32_MAX) && RAND_bytes(out, static_cast<int>(size)) == 1;
}

// 12 characters of the Base64 text of 12 random bytes.
std::optional<std::string> randomPassword()
{
    unsigned char bytes[12];
    if (!CrAuthentication::randomBytes(bytes, sizeof bytes))
        return std::nullopt;
    unsigned char text[4 * sizeof bytes / 3 + 1] = {};
    EVP_EncodeBlock(text, bytes, sizeof bytes);
    OPENSSL_cleanse(bytes, sizeof bytes);
    return std::string(reinterpret_cast<const char*>(text), 12);
}

// A "$2y$" cost-10 salt string from random input; empty on failure.
std::string makeSalt(const unsigned char* input, std::size_t size)
{
    char salt[CRYPT_GENSALT_OUTPUT_SIZE] = {};
    if (!crypt_gensalt_rn("$2y$", CrAuthentication::bcryptCost, reinterpret_cast<const char*>(input),
            static_cast<int>(size), salt, sizeof salt))
        return {};
    const std::string text(salt);
    return text.size() == CrAuthentication::saltLength ? text : std::string();
}

std::string systemUserName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && *found->pw_name)
        return found->pw_name;
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
    std::cerr << "Warning: Could not determine the user name. "
              << "Using default name (orvane) instead." << std::endl;
    return "orvane";
}

const msgpack::object* find(const UniParListC& list, std::int32_t key)
{
    if (!list.contains(key))
        return nullptr;
    return &dynamic_cast<const MsgPack&>(list.at(key)).object();
}

// A text or bytes value; msgpack::type_error for anything else.
std::string_view bytesOf(const msgpack::object& object)
{
    if (object.type == msgpack::type::STR)
        return { object.via.str.ptr, object.via.str.size };
    if (object.type == msgpack::type::BIN)
        return { object.via.bin.ptr, object.via.bin.size };
    throw msgpack::type_error();
}

bool holdsOne(const UniParListC& list, std::int32_t key)
{
    const msgpack::object* value = find(list, key);
    return value && value->as<std::uint32_t>() == 1;
}

std::vector<char> toBytes(const unsigned char* data, std::size_t size)
{
    return std::vector<char>(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
}

} // namespace

CrAuthentication::RandomSource CrAuthentication::setRandomSource(RandomSource source)
{
    std::lock_guard lock(randomMutex());
    return std::exchange(randomSource(), std::move(source));
}

bool CrAuthentication::randomBytes(unsigned char* out, std::size_t size)
{
    RandomSource source;
    {
        std::lock_guard lock(randomMutex());
        source = randomSource();
    }
    return source ? source(out, size) : opensslRandom(out, size);
}

bool CrAuthentication::deriveKey(const std::string& password, Key& key, std::string& salt, bool newSalt)
{
    if (newSalt) {
        unsigned char input[challengeSize];
        if (!randomBytes(input, sizeof input))
            return false;
        std::string made = makeSalt(input, sizeof input);
        OPENSSL_cleanse(input, sizeof input);
        if (made.empty())
            return false;
        salt = std::move(made);
    }
    if (salt.size() != saltLength)
        return false;
    auto data = std::make_unique<crypt_data>();
    ++derivations;
    const char* hash = crypt_rn(password.c_str(), salt.c_str(), data.get(), sizeof(crypt_data));
    // Failure is a null result or a short "*0"/"*1" marker.
    const bool ok = hash && std::strlen(hash) == hashLength && hash[0] == '$';
    if (ok)
        SHA512(reinterpret_cast<const unsigned char*>(hash), hashLength, key.data());
    OPENSSL_cleanse(data.get(), sizeof(crypt_data));
    return ok;
}

CrAuthentication::Proof CrAuthentication::computeProof(const Key& key, const unsigned char* challenge)
{
    unsigned char input[key.size() + challengeSize];
    std::memcpy(input, key.data(), key.size());
    std::memcpy(input + key.size(), challenge, challengeSize);
    unsigned char digest[SHA512_DIGEST_LENGTH];
    SHA512(input, sizeof input, digest);
    Proof proof {};
    for (std::size_t i = 0; i < proof.size(); ++i)
        proof[i] = key[i] ^ digest[i];
    OPENSSL_cleanse(input, sizeof input);
    return proof;
}

bool CrAuthentication::isAcceptedSalt(std::string_view salt)
{
    constexpr std::string_view prefix = "$2y$10$";
    if (salt.size() != saltLength || salt.substr(0, prefix.size()) != prefix)
        return false;
    return std::all_of(salt.begin() + prefix.size(), salt.end(), [](char c) {
        return c == '.' || c == '/' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

bool CrAuthentication::createCredentials(bool enable, std::string& user, std::string& password, bool keepPassword)
{
    const auto disable = [] {
        std::lock_guard lock(stateMutex());
        credentials().enabled = false;
        return false;
    };
    if (!enable)
        return disable();

    // The slow part runs outside the lock; the result replaces the old state.
    ServerCredentials made;
    const std::optional<std::string> secret
        = keepPassword ? (password.empty() ? std::nullopt : std::optional<std::string>(password)) : randomPassword();
    if (!secret)
        return disable();
    password = *secret;
    if (!deriveKey(password, made.key, made.salt, true))
        return disable();
    // The key that unknown names are checked against: derived once here, so
    // a login attempt for a name that does not exist costs no bcrypt run.
    const std::optional<std::string> throwAwayPassword = randomPassword();
    std::string dummySalt;
    if (!throwAwayPassword || !deriveKey(*throwAwayPassword, made.dummyKey, dummySalt, true)
        || !randomBytes(made.nameSecret.data(), made.nameSecret.size()))
        return disable();
    made.haveDummy = true;
    made.enabled = true;

    std::lock_guard lock(stateMutex());
    made.userName = credentials().userName.empty() ? systemUserName() : credentials().userName;
    user = made.userName;
    credentials() = std::move(made);
    return true;
}

bool CrAuthentication::lookupUser(const std::string& user, Key& key, std::string& salt)
{
    ServerCredentials state;
    {
        std::lock_guard lock(stateMutex());
        state = credentials();
    }
    if (state.enabled && user == state.userName) {
        key = state.key;
        salt = state.salt;
        return true;
    }
    if (!state.haveDummy)
        return false;
    // A salt of the same form as the real one and stable per name, so that
    // asking twice does not tell a made-up name from the real one.
    std::string input(reinterpret_cast<const char*>(state.nameSecret.data()), state.nameSecret.size());
    input += user;
    unsigned char digest[SHA512_DIGEST_LENGTH];
    SHA512(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    salt = makeSalt(digest, 16);
    key = state.dummyKey;
    return !salt.empty();
}

UniParListC CrAuthentication::createRequest(const std::string& user)
{
    UniParListC request(UniParListC::plainVersion);
    request.insert(0, 1u);
    request.insert(101, 1);
    request.insert(102, 1);
    request.insert(103, user);
    return request;
}

UniParListC CrAuthentication::createChallenge(const UniParListC& request, std::vector<unsigned char>& expectedProof)
{
    if (request.version() != UniParListC::plainVersion || !holdsOne(request, 0))
        throw NoRequestTag;
    const msgpack::object* protocol = find(request, 102);
    if (!protocol || protocol->as<std::int64_t>() != 1)
        throw BadProtocol;
    const msgpack::object* version = find(request, 101);
    if (!version || version->as<std::int64_t>() < 1)
        throw BadVersion;
    const msgpack::object* name = find(request, 103);
    if (!name)
        throw BadUser;
    const std::string_view user = bytesOf(*name);
    if (user.empty() || user.size() > maxUserNameLength)
        throw BadUser;
    Key key {};
    std::string salt;
    if (!lookupUser(std::string(user), key, salt))
        throw BadUser;

    unsigned char challenge[challengeSize];
    if (!randomBytes(challenge, sizeof challenge))
        throw BadExpectedProof; // no challenge without a strong random source
    const Proof proof = computeProof(key, challenge);
    expectedProof.assign(proof.begin(), proof.end());

    UniParListC reply(UniParListC::plainVersion);
    reply.insert(1, 1u);
    reply.insert(101, 1);
    reply.insert(104, toBytes(challenge, sizeof challenge));
    reply.insert(105, toBytes(reinterpret_cast<const unsigned char*>(salt.data()), salt.size()));
    return reply;
}

UniParListC CrAuthentication::createResponse(const UniParListC& challenge, const std::string& password)
{
    const msgpack::object* version = find(challenge, 101);
    const msgpack::object* bytes = find(challenge, 104);
    const msgpack::object* saltValue = find(challenge, 105);
    if (!version || !bytes || !saltValue || bytesOf(*bytes).size() < challengeSize
        || bytesOf(*saltValue).size() < saltLength)
        return UniParListC(UniParListC::plainVersion);
    version->as<std::int64_t>(); // must be an integer; its value is not used

    // Only the exact form the server makes: never let the peer pick the cost.
    std::string salt(bytesOf(*saltValue).substr(0, saltLength));
    if (!isAcceptedSalt(salt))
        throw DeriveFailed;
    Key key {};
    if (!deriveKey(password, key, salt, false))
        throw DeriveFailed;
    const Proof proof = computeProof(key, reinterpret_cast<const unsigned char*>(bytesOf(*bytes).data()));
    OPENSSL_cleanse(key.data(), key.size());

    UniParListC response(UniParListC::plainVersion);
    response.insert(0, 1u);
    response.insert(106, toBytes(proof.data(), proof.size()));
    return response;
}

UniParListC CrAuthentication::checkResponse(
    const UniParListC& response, const std::vector<unsigned char>& expectedProof, bool& verdict)
{
    verdict = false;
    if (response.version() != UniParListC::plainVersion || !holdsOne(response, 0))
        throw NoRequestTag;
    const msgpack::object* proofValue = find(response, 106);
    if (!proofValue || bytesOf(*proofValue).size() != sizeof(Proof))
        throw BadProof;
    if (expectedProof.size() != sizeof(Proof))
        throw BadExpectedProof;
    // Constant time: the comparison must not tell how many bytes matched.
    verdict = CRYPTO_memcmp(bytesOf(*proofValue).data(), expectedProof.data(), sizeof(Proof)) == 0;

    UniParListC reply(UniParListC::plainVersion);
    reply.insert(1, 1u);
    reply.insert(2, verdict ? 0u : 1u);
    return reply;
}

bool CrAuthentication::checkReply(const UniParListC& reply)
{
    if (!holdsOne(reply, 1))
        throw NoReplyTag;
    const msgpack::object* verdict = find(reply, 2);
    if (!verdict)
        throw NoVerdict;
    return verdict->as<std::uint32_t>() == 0;
}

std::uint64_t CrAuthentication::keyDerivations()
{
    return derivations.load();
}
