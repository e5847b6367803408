#pragma once

// A small trace's file I/O definitions, shared by the I/O filter tests.
//
//   files       10 /data/a.txt  mode=read
//               11 /data/b.txt  mode=write
//               12 /tmp/c.log   owner=read (a number attribute, not a text)
//   handles     1 a, 2 a2 -> file 10; 3 b -> 11; 4 c -> 12 (MPI-IO);
//               5 stdout, no file; 6 ghost -> file 99, which is missing;
//               7 child, no file, parent 4 (so on file 12, MPI-IO)
//   attributes  1 mode (text), 2 owner (number); texts 100 read, 101 write

#include "query/context/ContextData.h"
#include "settings/FileIOSelection.h"

#include "SelectionText.h"

#include <QStringList>
#include <string>

#include <QVariantHash>

namespace iocontext {

enum Handle { A = 1, A2 = 2, B = 3, C = 4, Stdout = 5, Ghost = 6, Child = 7 };

inline ContextData::IOHandle handle(
    std::int32_t paradigm, std::int32_t file, const QString& name, std::int32_t parent = -1)
{
    ContextData::IOHandle h;
    h.paradigm = paradigm;
    h.file = file;
    h.name = name;
    h.parent = parent;
    return h;
}

inline ContextData::IOFile file(const QString& path, QList<ContextData::AttributeValue> attributes = {})
{
    ContextData::IOFile f;
    f.path = path;
    f.type = ContextData::IOFile::RegularFile;
    f.attributes = std::move(attributes);
    return f;
}

inline ContextData context()
{
    ContextData c;
    c.traceId = QStringLiteral("trace");
    c.ioFiles = { { 10, file("/data/a.txt", { { 1, 100 } }) }, { 11, file("/data/b.txt", { { 1, 101 } }) },
        { 12, file("/tmp/c.log", { { 2, 100 } }) } };
    c.ioFileIds = { 10, 11, 12 };
    c.ioFilePaths = { "/data/a.txt", "/data/b.txt", "/tmp/c.log" };
    c.ioParadigms = { { 0, { "POSIX", {} } }, { 1, { "MPI-IO", {} } } };
    c.ioHandles = { { A, handle(0, 10, "a") }, { A2, handle(0, 10, "a2") }, { B, handle(0, 11, "b") },
        { C, handle(1, 12, "c") }, { Stdout, handle(0, -1, "stdout") }, { Ghost, handle(0, 99, "ghost") },
        { Child, handle(1, -1, "child", C) } };
    c.ioOperationTypes = { { 0, { "read", false } }, { 1, { "write", false } }, { 2, { "seek", true } } };
    c.ioFlags = { { 0, "append" }, { 1, "nonblocking" } };
    c.attributes = { { 1, { 7, 0, "mode", {} } }, { 2, { 3, 0, "owner", {} } } };
    c.attributeStrings = { { 100, "read" }, { 101, "write" } };
    return c;
}

// The stored form of one chosen attribute.
inline QVariantHash attributeEntry(const QString& name, int id, const QVariantHash& values)
{
    return { { "AttributeName", name }, { "AttributeID", id }, { "AttributeValues", values } };
}

using selectiontext::describe;

inline std::string describe(const FileIOSelection& s)
{
    return "handles " + describe(s.handleFilter) + ", types " + describe(s.typeFilter) + ", flag selection "
        + describe(s.flagSelection) + ", flags " + describe(s.flagFilter) + ", sizes " + describe(s.sizeFilter);
}

} // namespace iocontext
