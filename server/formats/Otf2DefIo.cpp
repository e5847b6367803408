// I/O paradigm definitions.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

OTF2_CallbackCode Otf2Data::HandleIoParadigmDefinition(std::uint8_t self, std::uint32_t identification,
    std::uint32_t name, std::uint8_t ioParadigmClass, std::uint32_t ioParadigmFlags)
{
    if (m_ioParadigms.count(self)) {
        definitionHead() << "I/O paradigm #" << static_cast<std::int32_t>(self) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
    }
    std::string text = stringText(name);
    if (text == "MPI-IO")
        text = "MPI I/O";
    m_ioParadigms.emplace(self, IoParadigmS { text, 0 });
    m_ioParadigmsByIdentification.emplace(identification, self);
    traceStore().defineIoParadigm(self, std::move(text), ioParadigmClass, static_cast<std::int32_t>(ioParadigmFlags));
    return OTF2_CALLBACK_SUCCESS;
}

void Otf2Data::addIoFile(std::uint32_t self, const std::string& name, std::int32_t kind, std::int32_t parent)
{
    traceStore().defineIoFile(static_cast<std::int32_t>(self), name, kind, parent);
    m_ioFiles.emplace(self, IoFileS { name, kind, parent, {} });
    if (!m_definitionsRead && self + 1 > m_ioFileRefLimit)
        m_ioFileRefLimit = self + 1;
}

OTF2_CallbackCode Otf2Data::HandleIoFileDefinition(
    std::uint32_t self, std::uint32_t name, std::uint32_t scope, bool directory)
{
    if (m_ioFiles.count(self)) {
        definitionHead() << "I/O regular file #" << static_cast<std::int32_t>(self) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
    }
    std::int32_t parent = -1;
    if (scope != undefinedRef) {
        auto node = systemTreeNodes.find(scope);
        if (node == systemTreeNodes.end()) {
            definitionHead() << "System tree parent #" << static_cast<std::int32_t>(scope) << " undefined";
            flushDefinitionWarning(UniFmt::PropertyUndefined);
        } else {
            parent = node->second.hierarchyIndex;
        }
    }
    const std::string& text = stringText(name);
    std::int32_t kind = 2;
    if (!directory) {
        // A path ending in its own separator names a directory.
        const std::size_t first = text.find_first_of("/\\");
        const char separator = first == std::string::npos ? '/' : text[first];
        kind = !text.empty() && text.back() == separator ? 2 : 1;
    }
    addIoFile(self, text, kind, parent);
    return OTF2_CALLBACK_SUCCESS;
}

void Otf2Data::addIoHandle(std::uint32_t self, const std::string& name, std::uint32_t file, std::uint8_t ioParadigm,
    std::uint32_t flags, std::uint32_t parent, std::int32_t communicator)
{
    std::string handleName = name;
    if (handleName.empty()) {
        std::ostringstream made;
        auto paradigm = m_ioParadigms.find(ioParadigm);
        if (paradigm != m_ioParadigms.end() && !m_definitionsRead)
            made << paradigm->second.name << " #" << paradigm->second.unnamedHandleCount++;
        else
            made << "I/O Handle #" << self;
        handleName = made.str();
    }
    const std::int32_t paradigm = ioParadigm == OTF2_UNDEFINED_IO_PARADIGM ? -1 : ioParadigm;
    traceStore().defineIoHandle(UniFmtTypes::IoHandleDefinition { static_cast<std::int32_t>(self), handleName,
        static_cast<std::int32_t>(file), paradigm, communicator, static_cast<std::int32_t>(parent) });
    m_ioHandles.emplace(self, IoHandleS { static_cast<std::int32_t>(file), flags, paradigm, communicator });
    if (!m_definitionsRead && self + 1 > m_ioHandleRefLimit)
        m_ioHandleRefLimit = self + 1;
}

OTF2_CallbackCode Otf2Data::HandleIoHandleDefinition(std::uint32_t self, std::uint32_t name, std::uint32_t file,
    std::uint8_t ioParadigm, std::uint32_t ioHandleFlags, std::uint32_t comm, std::uint32_t parent)
{
    if (m_ioHandles.count(self)) {
        definitionHead() << "I/O handle #" << static_cast<std::int32_t>(self) << " redefined";
        flushDefinitionWarning(UniFmt::PropertyRedefined);
    }
    if (!m_ioParadigms.count(ioParadigm)) {
        definitionHead() << "I/O paradigm unknown for handle #" << static_cast<std::int32_t>(self);
        flushDefinitionWarning(UniFmt::PropertyUndefined);
        return OTF2_CALLBACK_SUCCESS;
    }
    m_ioHandleRefs.insert(self);
    std::int32_t communicator = -1;
    if (comm != undefinedRef) {
        const CommunicatorS* found = findCommunicator(comm);
        if (!found) {
            definitionHead() << "Invalid communicator #" << static_cast<std::int32_t>(comm);
            flushDefinitionWarning(UniFmt::PropertyUndefined);
        } else {
            communicator = found->storeId;
        }
    }
    addIoHandle(self, stringText(name), file, ioParadigm, ioHandleFlags, parent, communicator);
    return OTF2_CALLBACK_SUCCESS;
}
