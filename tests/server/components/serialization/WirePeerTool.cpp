// Writes and reads frames on files for the independent peer test
// (wire_peer_test.py), which speaks the same format with Python's msgpack and
// lz4 modules.
//
//   WirePeerTool write <file> plain|compressed   two frames: the sample list, then {0: 8}
//   WirePeerTool read <file> plain|compressed    expects exactly those two frames
//
// Exit codes: 0 fine, 1 usage or file error, 2 the frames differ from the
// sample, 3 a frame was refused.

#include "serialization/Frame.h"
#include "serialization/FrameReader.h"
#include "serialization/SerializationException.h"
#include "serialization/UniParListC.h"

#include <msgpack.hpp>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Nested {
    template <typename Packer> void msgpack_pack(Packer& packer) const
    {
        packer.pack_map(1);
        packer.pack("A");
        packer.pack(-1);
    }
};

// {"Name": "x", "Values": [1.0, 2.5], "Flag": true, "Nested": {"A": -1}}
struct SampleRecord {
    template <typename Packer> void msgpack_pack(Packer& packer) const
    {
        packer.pack_map(4);
        packer.pack("Name");
        packer.pack("x");
        packer.pack("Values");
        packer.pack(std::vector<double> { 1.0, 2.5 });
        packer.pack("Flag");
        packer.pack(true);
        packer.pack("Nested");
        packer.pack(Nested {});
    }
};

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Must match SAMPLE in wire_peer_test.py.
UniParListC sampleList(UniParListC::FormatVersion version)
{
    UniParListC list(version);
    list.get(-1); // nil
    list.insert(0, 352u);
    list.insert(3, -7);
    list.insert(5, 1.0);
    list.insert(6, std::string("h\xC3\xA9llo"));
    list.insert(7, 0.25);
    list.insert(8, std::vector<char> { '\x00', '\x01', '\x02', '\xFF' });
    list.insert(9, std::vector<int> { 1, -2, 300, -40000 });
    list.insert(10, true);
    list.insert(11, std::int64_t { -5'000'000'000 });
    list.insert(131072, SampleRecord {});
    list.insert(131073, repeated("abc", 5000));
    return list;
}

UniParListC closeList(UniParListC::FormatVersion version)
{
    UniParListC list(version);
    list.insert(0, 8u);
    return list;
}

int usage()
{
    std::cerr << "usage: WirePeerTool write|read <file> plain|compressed\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return usage();
    const std::string mode = argv[1];
    const std::string path = argv[2];
    const std::string kind = argv[3];
    if (kind != "plain" && kind != "compressed")
        return usage();
    const UniParListC::FormatVersion version
        = kind == "plain" ? UniParListC::plainVersion : UniParListC::compressedVersion;

    if (mode == "write") {
        std::vector<char> out;
        Frame::write(out, sampleList(version));
        Frame::write(out, closeList(version));
        std::ofstream file(path, std::ios::binary);
        file.write(out.data(), static_cast<std::streamsize>(out.size()));
        return file ? 0 : 1;
    }
    if (mode != "read")
        return usage();

    std::ifstream file(path, std::ios::binary);
    if (!file)
        return 1;
    const std::vector<char> stream((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    try {
        FrameReader reader;
        for (std::size_t at = 0; at < stream.size(); at += 7)
            reader.append(stream.data() + at, std::min<std::size_t>(7, stream.size() - at));
        reader.finish();
        if (reader.frameCount() != 2) {
            std::cerr << "expected 2 frames, got " << reader.frameCount() << "\n";
            return 2;
        }
        const UniParListC sample = *reader.takeList();
        const UniParListC close = *reader.takeList();
        if (sample.version() != version || close.version() != version || !(sample == sampleList(version))
            || !(close == closeList(version))) {
            std::cerr << "read:\n" << sample << close << "expected:\n" << sampleList(version) << closeList(version);
            return 2;
        }
    } catch (const SerializationException& e) {
        std::cerr << "refused: " << e.what() << "\n";
        return 3;
    }
    return 0;
}
