#pragma once

#include "serialization/UniParListC.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Challenge-response login of the socket front end. Both sides derive the
// same 64-byte key from the password and a bcrypt salt chosen by the server
// (SHA-512 of the "$2y$" cost-10 bcrypt hash); the server sends 256 random
// bytes and the client proves knowledge of the key without sending it.
//
// Messages (format 2.0.0 lists, integer keys):
//   request   client->server  0=1, 101=1, 102=1, 103=user name (1..32 bytes)
//   challenge server->client  1=1, 101=1, 104=challenge (256 bytes), 105=salt (29 chars)
//   response  client->server  0=1, 106=proof (64 bytes)
//   reply     server->client  1=1, 2=0 accepted / 1 refused
//
// The server is not authenticated by this exchange: a client learns only
// that the peer accepted its proof. Traffic after login is plain TCP.
class CrAuthentication {
public:
    // Thrown by value when a message is malformed.
    enum Exception {
        NoRequestTag = 0, // request or response without 0=1 (or not format 2.0.0)
        NoReplyTag = 1, // reply without 1=1
        BadProtocol = 2, // request 102 missing or not 1
        BadVersion = 3, // request 101 missing or below 1
        BadUser = 4, // request 103 missing, empty, too long, or no key for it
        DeriveFailed = 5, // client: no key from password and salt (or a salt we refuse)
        BadProof = 6, // response 106 missing or not 64 bytes
        NoVerdict = 7, // reply without 2
        BadExpectedProof = 8, // server: expected proof not 64 bytes; credentials failed
    };

    using Key = std::array<unsigned char, 64>;
    using Proof = std::array<unsigned char, 64>;
    // Fills the buffer with cryptographically strong bytes; false on failure.
    using RandomSource = std::function<bool(unsigned char*, std::size_t)>;

    static constexpr std::size_t challengeSize = 256;
    static constexpr std::size_t saltLength = 29;
    static constexpr std::size_t hashLength = 60;
    static constexpr std::size_t maxUserNameLength = 32;
    static constexpr int bcryptCost = 10;

    // The process's random source (OpenSSL's RAND_bytes unless replaced);
    // replacing returns the previous one. An empty source restores the default.
    static RandomSource setRandomSource(RandomSource source);
    static bool randomBytes(unsigned char* out, std::size_t size);

    // Key from password and salt; with newSalt a fresh salt is made first and
    // written to salt. False on any failure.
    static bool deriveKey(const std::string& password, Key& key, std::string& salt, bool newSalt);
    // key XOR SHA-512(key || challenge); challenge holds challengeSize bytes.
    static Proof computeProof(const Key& key, const unsigned char* challenge);

    // True only for the salt form the server makes: "$2y$10$" and 22
    // characters of the bcrypt alphabet. Clients refuse anything else, so a
    // hostile server can neither make them burn CPU (high cost) nor obtain a
    // cheaply crackable proof (low cost).
    static bool isAcceptedSalt(std::string_view salt);

    // Server credentials, made when the server starts listening: a random
    // 12-character password and its key under a new salt, the user name
    // (computed once per process), and the key used for unknown names.
    // enable false (or any failure) disables them: every login is refused.
    // With keepPassword the password passed in (the operator's, non-empty)
    // is used instead of a random one.
    static bool createCredentials(bool enable, std::string& user, std::string& password, bool keepPassword = false);
    // The key and salt for a user name. Unknown names get the dummy key made
    // with the credentials and a salt that is stable per name, so they cost
    // the same as the real one and look like it. False when no credentials
    // were ever made.
    static bool lookupUser(const std::string& user, Key& key, std::string& salt);

    static UniParListC createRequest(const std::string& user);
    // Server: checks the request and builds the challenge; expectedProof
    // receives the proof a client holding the right key will send.
    static UniParListC createChallenge(const UniParListC& request, std::vector<unsigned char>& expectedProof);
    // Client: an empty list when the challenge lacks a part; DeriveFailed
    // for a salt that is not of the accepted form or cannot be used.
    static UniParListC createResponse(const UniParListC& challenge, const std::string& password);
    // Server: verdict (compared in constant time) and the reply carrying it.
    static UniParListC checkResponse(
        const UniParListC& response, const std::vector<unsigned char>& expectedProof, bool& verdict);
    // Client: true when the server accepted.
    static bool checkReply(const UniParListC& reply);

    // bcrypt derivations run by this process so far (they are the expensive
    // step; a login for an unknown name must not add one).
    static std::uint64_t keyDerivations();
};
