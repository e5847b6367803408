#pragma once

#include "formats/Otf2Data.h"
#include "formats/Otf2Thumbnails.h"

#include "worker/session/TraceFormats.h"
#include "worker/store/UniFmt.h"

#include <otf2/otf2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The trace-store reader of OTF2 archives. traceFileName is the archive's
// anchor file (.otf2). All reading state is in one Otf2Data.
class Otf2Format : public UniFmt {
public:
    Otf2Format(std::string traceFileName, Worker::SessionInterface* session);
    ~Otf2Format() override;

    // Ctp::Error 3 with a sentence naming the anchor file when the archive
    // cannot be opened: missing, not an archive, or a damaged anchor file.
    void openFiles() override;
    void closeEventFiles() override;
    // Ctp::Error 4 when the definitions cannot be read (a truncated file
    // among them); malformed records become warnings.
    bool readDefinitions(bool full) override;
    // Reads the events of the locations this worker owns; Ctp::Error 4 when
    // the event files cannot be read.
    bool readEvents() override;
    void setTimeInterval(double start, double end) override;
    void excludeLocations(const std::vector<std::int32_t>& locations) override;
    void disableFunctionEvents() override;
    void disableMessageEvents() override;
    void disableIoEvents() override;
    void disableCollectiveEvents() override;
    void disableCounterEvents() override;
    // The archive's thumbnails that this reader knows, by protocol type;
    // run after the global definitions.
    void readThumbnails(Thumbnails& thumbnails) override;
    // The store's thumbnails of the archive's raw ones, in index order: the
    // first thumbnail of each type counts, unknown or unreadable ones and
    // those naming undefined definitions are skipped.
    void convertThumbnails(const std::vector<Otf2Thumbnails::RawThumbnail>& raw, Thumbnails& thumbnails);

    Otf2Data& data() { return *m_data; }
    const Otf2Data& data() const { return *m_data; }

private:
    // Version, creator, comments and features of the archive (master only).
    void readArchiveFacts(std::uint8_t major, std::uint8_t minor, std::uint8_t bugfix);
    // The archive's trace properties as comments, in the library's order.
    void readTraceProperties(OTF2_Reader* reader);
    // Throws Ctp::Error 4 with what the OTF2 call and its callbacks reported.
    void checkReading(OTF2_ErrorCode code, const char* what);
    // The worker's locations by the group whose owner they share (the
    // location group; a GPU device's streams together), each group read
    // through a merged reader of its own.
    std::vector<std::vector<Otf2Data::LocationS*>> readingGroups(
        const std::vector<Otf2Data::LocationS*>& selected) const;
    // Replays the snapshots at the window start of a group's locations and
    // moves their event readers to where those snapshots continue.
    void readSnapshots(const std::vector<Otf2Data::LocationS*>& group);
    // Reads the events of the open group through a merged reader; false
    // when the library reports a read error.
    bool readGroupEvents();
    // Reads the events of one location through its own event reader; false
    // when the library reports a read error.
    bool readLocationEvents(Otf2Data::LocationS& location);
    // Calls readChunk until the events end, an error, the window's end or
    // an abort, handing over to the other workers and updating the progress
    // between chunks; false when the library reports a read error.
    bool readInChunks(const std::function<OTF2_ErrorCode(std::uint64_t& read)>& readChunk);

    std::unique_ptr<Otf2Data> m_data;
    // Set by a finished event reading; the next close of the event files
    // gives freed memory back.
    bool m_trimAfterLoad = false;
};
