#include "rpc/Intercom.h"

#include "rpc/RpcRegistry.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace intercom {

namespace {

constexpr int noColour = -1;
constexpr std::uint32_t parentColourBase = 20000000u;
constexpr std::uint32_t layerColourBase = 30000000u;

} // namespace

void validateTreeSpecification(const std::vector<TreeLayer>& layers)
{
    if (layers.empty())
        throw std::logic_error("The provided tree layout contains no layers.");
    for (const TreeLayer& layer : layers) {
        if (layer.size == 0)
            throw std::logic_error("The size of every layer must be greater than 0.");
    }
    if (layers.front().size != 1)
        throw std::logic_error("The size of the root layer must be 1.");
    for (std::size_t i = 1; i < layers.size(); ++i) {
        if (layers[i].size < layers[i - 1].size)
            throw std::logic_error("The size of a layer must be greater or equal as the upper one.");
    }
}

std::uint32_t firstRankOfLayer(const std::vector<TreeLayer>& layers, std::size_t layer)
{
    validateTreeSpecification(layers);
    if (layer >= layers.size())
        throw std::logic_error("The provided layer does not exist.");
    std::uint32_t first = 0;
    for (std::size_t i = 0; i < layer; ++i)
        first += layers[i].size;
    return first;
}

std::size_t layerOfRank(const std::vector<TreeLayer>& layers, std::uint32_t rank)
{
    validateTreeSpecification(layers);
    std::uint32_t first = 0;
    for (std::size_t layer = 0; layer < layers.size(); ++layer) {
        if (rank < first + layers[layer].size)
            return layer;
        first += layers[layer].size;
    }
    return layers.size() - 1;
}

std::uint32_t parentOfRank(const std::vector<TreeLayer>& layers, std::uint32_t rank)
{
    const std::size_t layer = layerOfRank(layers, rank);
    if (layer == 0)
        throw std::logic_error("The root rank has no parent.");
    const std::uint32_t children = layers[layer].size;
    const std::uint32_t parents = layers[layer - 1].size;
    const std::uint32_t q = children / parents;
    const std::uint32_t m = children % parents;
    const std::uint32_t offset = rank - firstRankOfLayer(layers, layer);
    for (std::uint32_t j = 1; j <= parents; ++j) {
        if (offset < j * q + std::min(m, j))
            return firstRankOfLayer(layers, layer - 1) + j - 1;
    }
    return firstRankOfLayer(layers, layer - 1) + parents - 1;
}

Intercom::Intercom(std::vector<TreeLayer>&& layers, std::unique_ptr<network::Interface>&& interface)
    : m_layers(std::move(layers))
    , m_interface(std::move(interface))
{
}

Intercom::~Intercom()
{
    m_interface.reset();
}

std::unique_ptr<network::Communicator> Intercom::upCommunicator(unsigned rank)
{
    const std::size_t layer = layerOfRank(m_layers, rank);
    const int colour = layer == 0 ? noColour : static_cast<int>(parentColourBase + parentOfRank(m_layers, rank));
    return m_interface->split(colour, rank);
}

std::unique_ptr<network::Communicator> Intercom::downCommunicator(unsigned rank)
{
    const std::size_t layer = layerOfRank(m_layers, rank);
    const int colour = layer + 1 == m_layers.size() ? noColour : static_cast<int>(parentColourBase + rank);
    return m_interface->split(colour, rank);
}

std::unique_ptr<network::Communicator> Intercom::intraCommunicator(unsigned rank)
{
    const std::size_t layer = layerOfRank(m_layers, rank);
    const int colour
        = m_layers[layer].size <= 1 ? noColour : static_cast<int>(layerColourBase + firstRankOfLayer(m_layers, layer));
    return m_interface->split(colour, rank);
}

CommunicatorTable Intercom::createCommunicators(unsigned rank)
{
    const std::size_t layer = layerOfRank(m_layers, rank);
    // A parent makes its DOWN split at the rendezvous where its children make
    // their UP split.
    std::unique_ptr<network::Communicator> up;
    std::unique_ptr<network::Communicator> down;
    if (layer % 2 == 1) {
        up = upCommunicator(rank);
        down = downCommunicator(rank);
    } else {
        down = downCommunicator(rank);
        up = upCommunicator(rank);
    }
    network::Communicator* world = m_interface->communicator();
    if (!world)
        throw std::logic_error("The calling thread is no rank of the tree.");
    CommunicatorTable table;
    table[Channel::WORLD] = world->clone();
    table[Channel::UP] = std::move(up);
    table[Channel::DOWN] = std::move(down);
    table[Channel::INTRA] = intraCommunicator(rank);
    return table;
}

void Intercom::runRank()
{
    network::Communicator* world = m_interface->communicator();
    if (!world)
        throw std::logic_error("The calling thread is no rank of the tree.");
    const std::uint32_t rank = world->rank();
    const std::size_t layer = layerOfRank(m_layers, rank);
    auto registry = std::make_unique<RpcRegistry>(createCommunicators(rank));
    m_layers[layer].entry(std::move(registry));
}

} // namespace intercom
