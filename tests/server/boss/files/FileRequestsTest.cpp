// The file requests served by a running internal server: type detection,
// listing, status, download and upload inside the served root, and the
// same answers as for a missing file for everything outside it.

#include "server/boss/service/InternalServerTestSupport.h"
#include "support/TempDir.h"

#include "boss/files/DownloadFileRequest.h"
#include "boss/files/FileRoots.h"
#include "boss/files/FileStatusRequest.h"
#include "boss/files/FileTypeRequest.h"
#include "boss/requests/RequestHandlerFactory.h"
#include "serialization/Command.h"
#include "serialization/FileMessages.h"
#include "utils/GzipStream.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <set>
#include <streambuf>

namespace {

using namespace servertest;
namespace fs = std::filesystem;

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

void writeGzip(const fs::path& path, const std::string& text)
{
    gzofstream out(path.c_str());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    ASSERT_FALSE(out.fail()) << path;
}

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file of size bytes that begins with head and holds nothing else: the
// rest is a hole, so a gigabyte costs no disk.
void writeSparse(const fs::path& path, const std::string& head, std::uintmax_t size)
{
    writeBytes(path, head);
    fs::resize_file(path, size);
}

std::string allBytes()
{
    std::string bytes;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b)
            bytes.push_back(static_cast<char>(b));
    using namespace std::string_literals;
    return bytes + "\r\n\n\0end"s;
}

std::vector<std::byte> asBytes(const std::string& text)
{
    const auto* data = reinterpret_cast<const std::byte*>(text.data());
    return { data, data + text.size() };
}

std::string asText(const std::vector<std::byte>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The test's file tree, below a fresh temporary directory:
//   root/      the one served root, holding every kind of entry
//   outside/   files that exist but must never be reached
struct Tree {
    testsupport::TempDir temp;
    fs::path top = fs::canonical(temp.path());
    fs::path root = top / "root";
    fs::path outside = top / "outside";

    Tree()
    {
        fs::create_directories(root / "sub");
        fs::create_directories(root / "one");
        fs::create_directories(root / "linkdir");
        fs::create_directories(root / "dir.osettings");
        fs::create_directories(outside / "deeper");
        writeBytes(root / "data.bin", allBytes());
        writeBytes(root / ".hidden", "h");
        writeBytes(root / "hundred", std::string(100, 'x'));
        writeBytes(root / "one-byte", "1");
        writeBytes(root / "empty", "");
        writeBytes(root / "trace.otf2", "");
        writeBytes(root / "trace.json", R"({"traceEvents":[]})");
        writeBytes(root / "a.osettings", "old settings");
        writeBytes(root / "one" / "a.otf2", "");
        writeBytes(root / "one" / "b.json", "[]");
        writeSparse(root / "big.osettings", "x", Boss::DownloadFileRequest::maxDownloadSize + 1);
        ::mkfifo((root / "fifo").c_str(), 0600);
        ::mkfifo((root / "fifo.osettings").c_str(), 0600);
        fs::create_symlink(root / "nothing", root / "dangling");
        fs::create_symlink("data.bin", root / "inlink");
        fs::create_symlink("sub", root / "sublink");
        fs::create_symlink("../outside/secret.json", root / "link.json");
        fs::create_symlink("../outside", root / "outdir");
        fs::create_symlink("loop2", root / "loop1");
        fs::create_symlink("loop1", root / "loop2");
        fs::create_symlink("../outside/secret.osettings", root / "settings-link.osettings");
        fs::create_symlink("../../outside/secret.json", root / "linkdir" / "t.json");
        writeBytes(outside / "secret.json", R"({"traceEvents":[]})");
        writeBytes(outside / "secret.osettings", "secret");
        writeBytes(outside / "secret.otf2", "");
    }
};

class FileRequestsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_tree = std::make_unique<Tree>();
        Boss::FileRoots::set({ s_tree->root });
        s_server = std::make_unique<InternalServer>(2);
        s_client = std::make_unique<Client>();
        ASSERT_TRUE(s_client->connect());
    }

    static void TearDownTestSuite()
    {
        s_client->send(request(Ctp::SHUTDOWN, 1));
        s_client->closedWithin(10s);
        EXPECT_TRUE(s_server->finishedWithin(20s));
        s_client.reset();
        s_server.reset();
        s_tree.reset();
    }

    static const Tree& tree() { return *s_tree; }

    // Sends one request and returns its reply; the next list received must
    // answer it (so every request gets exactly one reply).
    UniParListC ask(std::uint32_t command, const std::optional<UniParListC>& payloadHolder)
    {
        const std::int32_t ref = ++s_queryRef;
        UniParListC list = request(command, ref);
        if (payloadHolder)
            list.insert(Ctp::RequestKey::Payload, payloadHolder->at(Ctp::RequestKey::Payload));
        EXPECT_EQ(s_client->send(list), ServiceApiC::Success);
        std::optional<UniParListC> reply = s_client->receive(20s);
        if (!reply) {
            ADD_FAILURE() << "no reply to command " << command;
            return UniParListC();
        }
        EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), ref);
        EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::Command), command);
        return std::move(*reply);
    }

    template <typename Record> UniParListC askWith(std::uint32_t command, const Record& record)
    {
        UniParListC holder;
        holder.insert(Ctp::RequestKey::Payload, record);
        return ask(command, holder);
    }

    template <typename Record> static Record payloadOf(const UniParListC& reply)
    {
        const MsgPack* value = valueAt(reply, Ctp::ReplyKey::Payload);
        if (!value) {
            ADD_FAILURE() << "reply without payload";
            return Record();
        }
        return value->as<Record>();
    }

    static std::optional<std::int64_t> errorType(const UniParListC& reply)
    {
        if (!isError(reply))
            return std::nullopt;
        return intAt(reply, Ctp::ReplyKey::ErrorCode);
    }

    Ctp::FileType::ServerReply fileType(const std::string& path)
    {
        return payloadOf<Ctp::FileType::ServerReply>(askWith(Ctp::GET_FILE_TYPE, Ctp::PathRequest { path }));
    }
    bool exists(const std::string& path)
    {
        return payloadOf<Ctp::FileStatus::ServerReply>(askWith(Ctp::GET_FILE_STATUS, Ctp::PathRequest { path })).exists;
    }
    UniParListC download(const std::string& path, std::uint64_t limit)
    {
        return askWith(Ctp::DOWNLOAD_FILE, Ctp::DownloadFile::ClientRequest { path, { limit, 0 } });
    }
    UniParListC upload(const std::string& path, const std::string& contents)
    {
        return askWith(Ctp::UPLOAD_FILE, Ctp::UploadFile::ClientRequest { path, asBytes(contents) });
    }

    static inline std::unique_ptr<Tree> s_tree;
    static inline std::unique_ptr<InternalServer> s_server;
    static inline std::unique_ptr<Client> s_client;
    static inline std::int32_t s_queryRef = 100;
};

// ------------------------------------------------------------ file types

struct TypeRow {
    const char* name;
    enum Kind { Text, Gzip, CutGzip, Fifo, Sparse } kind;
    std::string content;
    std::string expected;
};

void makeTypeFixture(const fs::path& path, const TypeRow& row)
{
    switch (row.kind) {
    case TypeRow::Text:
        writeBytes(path, row.content);
        break;
    case TypeRow::Gzip:
        writeGzip(path, row.content);
        break;
    case TypeRow::CutGzip: {
        writeGzip(path, row.content);
        const std::string whole = readBytes(path);
        writeBytes(path, whole.substr(0, whole.size() / 2));
        break;
    }
    case TypeRow::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    case TypeRow::Sparse:
        writeSparse(path, row.content, std::uintmax_t { 1 } << 30);
        break;
    }
}

std::string manyValues(std::size_t count)
{
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i)
        text += "{\"k\":[1,2,3],\"s\":\"text\"},";
    return text + "0]";
}

const std::vector<TypeRow>& typeRows()
{
    using K = TypeRow::Kind;
    const std::string chrome = Ctp::FileType::chromeTrace;
    const std::string wf = Ctp::FileType::wfcommons;
    static const std::vector<TypeRow> rows {
        { "anchor.otf2", K::Text, "", Ctp::FileType::otf2 },
        { "trace.otf", K::Text, "binary \x01\x02", Ctp::FileType::otf },
        { "plain.json", K::Text, R"({"traceEvents":[]})", chrome },
        { "array.json", K::Text, "  []", chrome },
        { "compressed.json.gz", K::Gzip, R"({"displayTimeUnit":"ns"})", chrome },
        { "gzip-named.json", K::Gzip, R"([{"ph":"X"}])", chrome },
        { "workflow.json", K::Text, R"({"name":"w","workflow":{"tasks":[]}})", wf },
        { "wms.json", K::Text, R"({"meta":"text","wms":{}})", wf },
        { "chrome-key-first.json", K::Text, R"({"samples":[],"wms":{}})", chrome },
        { "skipped-value.json", K::Text, R"({"otherData":{"a":[1,2,{"traceEvents":"c"}]},"traceEvents":[]})", chrome },
        { "nested-only.json", K::Text, R"({"otherData":{"traceEvents":[]},"x":1})", "" },
        { "case.json", K::Text, R"({"TraceEvents":[],"wms":1})", wf },
        { "scalar.json", K::Text, "42", "" },
        { "empty.json", K::Text, "", "" },
        { "invalid.json", K::Text, "{\"other\" 1, \"traceEvents\":[]}", "" },
        { "key-before-error.json", K::Text, "{\"traceEvents\" [", chrome },
        { "binary.json", K::Text, allBytes(), "" },
        { "cut.json.gz", K::CutGzip, "{\"otherData\":" + manyValues(20000) + ",\"traceEvents\":[]}", "" },
        { "fifo.json", K::Fifo, "", "" },
        { "huge-array.json", K::Sparse, "[{\"ph\":\"B\"},", chrome },
        { "huge-object.json", K::Sparse, "{\"displayTimeUnit\":\"ms\",", chrome },
        { "not-json.txt", K::Text, "[]", "" },
    };
    return rows;
}

// Each file is judged within a few seconds (a FIFO would otherwise block
// for ever, a gigabyte be read whole), by detectFileType and by the request.
TEST_F(FileRequestsTest, FileTypeTable)
{
    const fs::path folder = tree().root / "types";
    fs::create_directories(folder);
    for (const TypeRow& row : typeRows()) {
        SCOPED_TRACE(row.name);
        const fs::path path = folder / row.name;
        makeTypeFixture(path, row);

        auto direct = std::async(std::launch::async, [path] { return Boss::detectFileType(path.string()); });
        ASSERT_EQ(direct.wait_for(30s), std::future_status::ready) << "detection blocked";
        EXPECT_EQ(direct.get(), row.expected);

        const Ctp::FileType::ServerReply reply = fileType(path.string());
        EXPECT_EQ(reply.request.path, path.string());
        EXPECT_EQ(reply.fileType, row.expected);
        const bool traceName = row.expected != "" || std::string(row.name).ends_with(".json")
            || std::string(row.name).ends_with(".json.gz");
        EXPECT_EQ(reply.filePath, traceName ? path.string() : "");
    }
}

// An endless document whose deciding key never comes: the scan stops after
// its budget of bytes, not at the end.
TEST_F(FileRequestsTest, JsonScanReadsABoundedPrefix)
{
    class Endless : public std::streambuf {
    public:
        std::size_t served = 0;

    protected:
        int_type underflow() override
        {
            static const std::string head = "{\"otherData\":[";
            m_chunk = served == 0 ? head : std::string(4096, ' ') + "0,";
            served += m_chunk.size();
            setg(m_chunk.data(), m_chunk.data(), m_chunk.data() + m_chunk.size());
            return traits_type::to_int_type(m_chunk[0]);
        }

    private:
        std::string m_chunk;
    };
    Endless source;
    std::istream input(&source);
    constexpr std::size_t budget = std::size_t { 4 } << 20;
    EXPECT_EQ(Boss::detectJsonFileType(&input, budget), "");
    EXPECT_LE(source.served, budget + 2 * 131'072);
    EXPECT_GE(source.served, budget);

    EXPECT_EQ(Boss::detectJsonFileType(nullptr), "");
}

TEST_F(FileRequestsTest, FileTypeOfDirectoriesAndMissingFiles)
{
    const std::string one = (tree().root / "one").string();
    Ctp::FileType::ServerReply reply = fileType(one);
    EXPECT_EQ(reply.filePath, one + "/a.otf2");
    EXPECT_EQ(reply.fileType, Ctp::FileType::otf2);

    reply = fileType((tree().root / "missing.otf").string());
    EXPECT_EQ(reply.fileType, Ctp::FileType::otf);
    reply = fileType((tree().root / "missing.json").string());
    EXPECT_EQ(reply.filePath, (tree().root / "missing.json").string());
    EXPECT_EQ(reply.fileType, "");
    reply = fileType((tree().root / "sub").string());
    EXPECT_EQ(reply.filePath, "");
    EXPECT_EQ(reply.fileType, "");
    reply = fileType("");
    EXPECT_EQ(reply.filePath, "");
}

// ------------------------------------------------------ inside the root

TEST_F(FileRequestsTest, ListsADirectoryByWhatItsEntriesAre)
{
    const std::string path = tree().root.string() + "/";
    const UniParListC reply = askWith(Ctp::LIST_DIRECTORY, Ctp::PathRequest { path });
    ASSERT_FALSE(isError(reply));
    auto listing = payloadOf<Ctp::ListDirectory::ServerReply>(reply);
    EXPECT_EQ(listing.request.path, path);
    // Other tests of the suite add these.
    const std::set<std::string> added { "types", "new.osettings", "trace.otf2.osettings" };
    for (auto* names : { &listing.directories, &listing.files }) {
        std::erase_if(*names, [&](const std::string& name) { return added.count(name) != 0; });
        std::sort(names->begin(), names->end());
    }
    // Links count by their targets, and only inside the root; FIFOs,
    // dangling links and loops are left out.
    const std::vector<std::string> directories { "dir.osettings", "linkdir", "one", "sub", "sublink" };
    EXPECT_EQ(listing.directories, directories);
    const std::vector<std::string> files { ".hidden", "a.osettings", "big.osettings", "data.bin", "empty", "hundred",
        "inlink", "one-byte", "trace.json", "trace.otf2" };
    EXPECT_EQ(listing.files, files);

    const auto empty = payloadOf<Ctp::ListDirectory::ServerReply>(
        askWith(Ctp::LIST_DIRECTORY, Ctp::PathRequest { (tree().root / "sub").string() }));
    EXPECT_TRUE(empty.directories.empty());
    EXPECT_TRUE(empty.files.empty());

    // The starting points are the served roots.
    const auto starts = payloadOf<Ctp::ListDirectory::ServerReply>(askWith(Ctp::LIST_DIRECTORY, Ctp::PathRequest {}));
    EXPECT_EQ(starts.directories, std::vector<std::string> { tree().root.string() });
    EXPECT_TRUE(starts.files.empty());

    EXPECT_EQ(errorType(askWith(Ctp::LIST_DIRECTORY, Ctp::PathRequest { (tree().root / "data.bin").string() })),
        Ctp::Error::PermissionDenied);
    EXPECT_EQ(errorType(askWith(Ctp::LIST_DIRECTORY, Ctp::PathRequest { (tree().root / "nothing").string() })),
        Ctp::Error::FileDoesNotExist);
}

TEST_F(FileRequestsTest, StatusInsideTheRoot)
{
    EXPECT_TRUE(exists((tree().root / "data.bin").string()));
    EXPECT_TRUE(exists((tree().root / "sub").string()));
    EXPECT_TRUE(exists(tree().root.string()));
    EXPECT_TRUE(exists((tree().root / "fifo").string()));
    EXPECT_TRUE(exists((tree().root / "inlink").string()));
    EXPECT_FALSE(exists((tree().root / "nothing").string()));
    EXPECT_FALSE(exists((tree().root / "dangling").string()));
    EXPECT_FALSE(exists((tree().root / "data.bin").string() + "/"));
    EXPECT_FALSE(exists(""));
}

TEST_F(FileRequestsTest, DownloadInsideTheRoot)
{
    const std::string data = (tree().root / "data.bin").string();
    UniParListC reply = download(data, 1 << 20);
    ASSERT_FALSE(isError(reply));
    auto contents = payloadOf<Ctp::DownloadFile::ServerReply>(reply);
    EXPECT_EQ(asText(contents.fileContents), allBytes());
    EXPECT_EQ(contents.request.path, data);
    EXPECT_EQ(contents.request.maximumFileSize.bytes, 1u << 20);

    EXPECT_EQ(
        asText(
            payloadOf<Ctp::DownloadFile::ServerReply>(download((tree().root / "inlink").string(), 4096)).fileContents),
        allBytes());
    EXPECT_FALSE(isError(download((tree().root / "hundred").string(), 100)));
    EXPECT_FALSE(isError(download((tree().root / "empty").string(), 0)));

    struct ErrorRow {
        fs::path path;
        std::uint64_t limit;
        Ctp::Error::Type type;
    };
    const std::vector<ErrorRow> rows {
        { tree().root / "hundred", 99, Ctp::Error::DownloadLimitExceeded },
        { tree().root / "one-byte", 0, Ctp::Error::DownloadLimitExceeded },
        { tree().root / "big.osettings", UINT64_MAX, Ctp::Error::DownloadLimitExceeded },
        { tree().root / "sub", 1 << 20, Ctp::Error::NoReadAccess },
        { tree().root / "fifo", 1 << 20, Ctp::Error::NoReadAccess },
        { tree().root / "nothing", 1 << 20, Ctp::Error::FileDoesNotExist },
        { tree().root / "dangling", 1 << 20, Ctp::Error::FileDoesNotExist },
        { "", 1 << 20, Ctp::Error::FileDoesNotExist },
    };
    for (const ErrorRow& row : rows) {
        SCOPED_TRACE(row.path.string());
        reply = download(row.path.string(), row.limit);
        EXPECT_EQ(errorType(reply), row.type);
        EXPECT_EQ(textAt(reply, Ctp::ReplyKey::ErrorMessage), "");
    }
}

// The per-trace settings file is asked for with the limit -1: it loads,
// within the server's own cap, and the limit is echoed as sent.
TEST_F(FileRequestsTest, SettingsDownloadWithoutClientLimit)
{
    Ctp::DownloadFile::ClientRequest request { (tree().root / "trace.otf2.osettings").string(), { 0, -1 } };
    writeBytes(request.path, "settings");
    UniParListC reply = askWith(Ctp::DOWNLOAD_FILE, request);
    ASSERT_FALSE(isError(reply));
    const auto contents = payloadOf<Ctp::DownloadFile::ServerReply>(reply);
    EXPECT_EQ(asText(contents.fileContents), "settings");
    EXPECT_EQ(contents.request.maximumFileSize.negative, -1);

    request.path = (tree().root / "big.osettings").string();
    EXPECT_EQ(errorType(askWith(Ctp::DOWNLOAD_FILE, request)), Ctp::Error::DownloadLimitExceeded);
}

TEST_F(FileRequestsTest, UploadReplacesSettingsFilesWhole)
{
    const fs::path target = tree().root / "new.osettings";
    std::string contents = allBytes();
    ASSERT_FALSE(isError(upload(target.string(), contents)));
    EXPECT_EQ(readBytes(target), contents);
    EXPECT_FALSE(valueAt(upload(target.string(), contents), Ctp::ReplyKey::Payload));

    ASSERT_FALSE(isError(upload(target.string(), "short")));
    EXPECT_EQ(readBytes(target), "short");
    EXPECT_EQ(asText(payloadOf<Ctp::DownloadFile::ServerReply>(download(target.string(), 100)).fileContents), "short");
    ASSERT_FALSE(isError(upload(target.string(), "")));
    EXPECT_EQ(fs::file_size(target), 0u);

    // A relative path is taken from the working directory: one inside the
    // root is written too.
    const fs::path relative = fs::relative(tree().root / "relative.osettings", fs::current_path());
    ASSERT_FALSE(isError(upload(relative.string(), "r")));
    EXPECT_EQ(readBytes(tree().root / "relative.osettings"), "r");
    fs::remove(tree().root / "relative.osettings");

    // Only settings files, only regular files, only existing folders.
    struct Refused {
        std::string path;
        bool createdIfAccepted;
    };
    const std::vector<Refused> refused {
        { (tree().root / "note.txt").string(), true },
        { (tree().root / ".osettings").string(), true },
        { (tree().root / "dir.osettings").string(), false },
        { (tree().root / "fifo.osettings").string(), false },
        { (tree().root / "nodir" / "x.osettings").string(), true },
        { tree().root.string() + "/", false },
        { "", false },
    };
    for (const Refused& row : refused) {
        SCOPED_TRACE(row.path);
        const UniParListC reply = upload(row.path, "data");
        EXPECT_EQ(errorType(reply), Ctp::Error::NoWriteAccess);
        EXPECT_EQ(textAt(reply, Ctp::ReplyKey::ErrorMessage), "");
        if (row.createdIfAccepted) {
            EXPECT_FALSE(fs::exists(row.path));
        }
    }
    EXPECT_FALSE(fs::exists(tree().root / "nodir"));

    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(tree().root)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.starts_with(".") && name.find(".osettings.") != std::string::npos) << name;
    }
}

// A request list of version 3.0.0 gets its reply in that version.
TEST_F(FileRequestsTest, RepliesInTheRequestsVersion)
{
    UniParListC list(UniParListC::compressedVersion);
    list.insert(Ctp::RequestKey::Command, std::uint32_t { Ctp::GET_FILE_STATUS });
    list.insert(Ctp::RequestKey::QueryReference, std::int32_t { 7 });
    list.insert(Ctp::RequestKey::Payload, Ctp::PathRequest { (tree().root / "data.bin").string() });
    ASSERT_EQ(s_client->send(list), ServiceApiC::Success);
    const std::optional<UniParListC> reply = s_client->receive(20s);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->isCompressed());
    EXPECT_TRUE(payloadOf<Ctp::FileStatus::ServerReply>(*reply).exists);
}

// ----------------------------------------------------- outside the root

// Each path leaves the root one way or another; every request answers it
// exactly as it answers a file that does not exist.
TEST_F(FileRequestsTest, PathsOutsideTheRootAnswerAsMissing)
{
    const Tree& t = tree();
    const std::string missingJson = (t.root / "missing.json").string();
    const std::vector<std::string> paths {
        missingJson, // the control row: a file that is not there
        (t.root / ".." / "outside" / "secret.json").string(),
        (t.root / "sub" / ".." / ".." / "outside" / "secret.json").string(),
        (t.outside / "secret.json").string(),
        (t.root / "link.json").string(),
        (t.root / "outdir" / "secret.json").string(),
        (t.root / "outdir").string(),
        (t.root / "outdir" / "deeper").string(),
        (t.root / ".." / "outside").string(),
        t.top.string(),
        (t.root / "loop1").string(),
        (t.root / "loop1" / "x.json").string(),
        (t.root / "linkdir" / "t.json").string(),
        "/etc/passwd",
        "/",
        "../../../../../../../../etc/passwd",
        (t.root / ".." / "outside" / "secret.otf2").string(),
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(exists(path));

        UniParListC reply = download(path, 1 << 20);
        EXPECT_EQ(errorType(reply), Ctp::Error::FileDoesNotExist);
        EXPECT_EQ(textAt(reply, Ctp::ReplyKey::ErrorMessage), "");

        reply = askWith(Ctp::LIST_DIRECTORY, Ctp::PathRequest { path });
        EXPECT_EQ(errorType(reply), Ctp::Error::FileDoesNotExist);
        EXPECT_EQ(textAt(reply, Ctp::ReplyKey::ErrorMessage), "");

        // The name alone decides, as for a file that is not there.
        const Ctp::FileType::ServerReply type = fileType(path);
        const bool json = path.ends_with(".json");
        const bool otf2 = path.ends_with(".otf2");
        EXPECT_EQ(type.filePath, json || otf2 ? path : "");
        EXPECT_EQ(type.fileType, otf2 ? Ctp::FileType::otf2 : "");
    }

    // A directory inside the root whose one trace file leads out: found,
    // but not read.
    const Ctp::FileType::ServerReply type = fileType((t.root / "linkdir").string());
    EXPECT_EQ(type.filePath, (t.root / "linkdir" / "t.json").string());
    EXPECT_EQ(type.fileType, "");
}

TEST_F(FileRequestsTest, UploadsOutsideTheRootAreRefused)
{
    const Tree& t = tree();
    const std::vector<std::string> paths {
        (t.root / "nodir" / "x.osettings").string(), // the control row: no such folder
        (t.root / ".." / "outside" / "secret.osettings").string(),
        (t.outside / "secret.osettings").string(),
        (t.outside / "fresh.osettings").string(),
        (t.root / "outdir" / "secret.osettings").string(),
        (t.root / "outdir" / "fresh.osettings").string(),
        (t.root / "settings-link.osettings").string(),
        (t.root / "loop1" / "x.osettings").string(),
        (t.root / "loop1.osettings").string(),
        (t.top / "top.osettings").string(),
    };
    // A link in the root to a settings file outside: neither followed nor
    // replaced.
    fs::create_symlink("loop1", t.root / "loop1.osettings");
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const UniParListC reply = upload(path, "overwritten");
        EXPECT_EQ(errorType(reply), Ctp::Error::NoWriteAccess);
        EXPECT_EQ(textAt(reply, Ctp::ReplyKey::ErrorMessage), "");
    }
    EXPECT_EQ(readBytes(t.outside / "secret.osettings"), "secret");
    EXPECT_FALSE(fs::exists(t.outside / "fresh.osettings"));
    EXPECT_FALSE(fs::exists(t.top / "top.osettings"));
    EXPECT_TRUE(fs::is_symlink(t.root / "settings-link.osettings"));
    fs::remove(t.root / "loop1.osettings");
}

// ------------------------------------------------------ malformed requests

TEST_F(FileRequestsTest, MalformedRequestsGetOneErrorAndTheSessionLives)
{
    const std::vector<std::uint32_t> commands { Ctp::LIST_DIRECTORY, Ctp::GET_FILE_STATUS, Ctp::UPLOAD_FILE,
        Ctp::DOWNLOAD_FILE, Ctp::GET_FILE_TYPE };
    std::vector<UniParListC> payloads;
    {
        UniParListC notAMap;
        notAMap.insert(Ctp::RequestKey::Payload, std::int32_t { 7 });
        payloads.push_back(std::move(notAMap));
        UniParListC intPath;
        intPath.insert(Ctp::RequestKey::Payload, std::map<std::string, int> { { "Path", 5 } });
        payloads.push_back(std::move(intPath));
        UniParListC badLimit;
        badLimit.insert(Ctp::RequestKey::Payload, std::map<std::string, double> { { "MaximumFileSize", 1.5 } });
        payloads.push_back(std::move(badLimit));
    }
    for (std::uint32_t command : commands) {
        SCOPED_TRACE(command);
        // No payload at all, then payloads of the wrong shape; ask() checks
        // that the next reply answers the next request.
        EXPECT_TRUE(isError(ask(command, std::nullopt)));
        for (const UniParListC& payload : payloads) {
            const UniParListC reply = ask(command, payload);
            const bool decodes = command != Ctp::DOWNLOAD_FILE && &payload == &payloads[2];
            if (!decodes) {
                EXPECT_TRUE(isError(reply));
            }
        }
        EXPECT_TRUE(exists((tree().root / "data.bin").string()));
    }
}

// ------------------------------------------------------- registration

TEST(FileRequestRegistrationTest, EachCommandHasItsHandlerAndKeepsTheFirst)
{
    for (std::uint32_t command : { Ctp::LIST_DIRECTORY, Ctp::GET_FILE_STATUS, Ctp::UPLOAD_FILE, Ctp::DOWNLOAD_FILE,
             Ctp::GET_FILE_TYPE, Ctp::GET_THUMBNAIL })
        EXPECT_TRUE(Boss::RequestHandlerFactory::isRegistered(command)) << command;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Boss::RequestHandlerFactory::registerRequest<Boss::FileStatusRequest>(Ctp::LIST_DIRECTORY));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Request re-definition (256).\n");
}

// ------------------------------------------------------------- the roots

TEST(FileRootsTest, ContainmentIsByWholeNames)
{
    testsupport::TempDir temp;
    const fs::path top = fs::canonical(temp.path());
    fs::create_directories(top / "a");
    fs::create_directories(top / "ab");
    writeBytes(top / "ab" / "x", "x");
    Boss::FileRoots::set({ top / "a", top / "missing-root" });
    EXPECT_EQ(Boss::FileRoots::roots(), std::vector<fs::path> { top / "a" });
    EXPECT_TRUE(Boss::FileRoots::contains(top / "a"));
    EXPECT_TRUE(Boss::FileRoots::contains(top / "a" / "y"));
    EXPECT_FALSE(Boss::FileRoots::contains(top / "ab" / "x"));
    EXPECT_FALSE(Boss::FileRoots::resolveExisting((top / "ab" / "x").string()));
    EXPECT_FALSE(Boss::FileRoots::resolveForWriting((top / "a" / "..").string()));
    EXPECT_EQ(Boss::FileRoots::resolveForWriting((top / "a" / "n.osettings").string()), top / "a" / "n.osettings");

    Boss::FileRoots::set({ "/" });
    EXPECT_TRUE(Boss::FileRoots::contains(top / "ab" / "x"));
    Boss::FileRoots::set({});
    EXPECT_FALSE(Boss::FileRoots::resolveExisting("/"));
    Boss::FileRoots::set({ Boss::FileRoots::defaultRoot() });
}

} // namespace
