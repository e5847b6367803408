#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace intercom {

class RpcRegistry;

// One layer of the rank tree: how many ranks it has and the body each runs.
// The body receives ownership of its rank's registry.
struct TreeLayer {
    std::uint32_t size = 0;
    std::function<void(std::unique_ptr<RpcRegistry>)> entry;
};

// std::logic_error on the first rule the tree breaks: no layers, an empty
// layer, a root layer of other than one rank, a layer smaller than the one
// above.
void validateTreeSpecification(const std::vector<TreeLayer>& layers);

// The global rank of the first rank of layer; std::logic_error
// "The provided layer does not exist." beyond the last layer.
std::uint32_t firstRankOfLayer(const std::vector<TreeLayer>& layers, std::size_t layer);

// The layer holding global rank (the last layer when beyond).
std::size_t layerOfRank(const std::vector<TreeLayer>& layers, std::uint32_t rank);

// The global rank of the parent of a rank in a layer below the root: the
// children of a layer are dealt in blocks over the ranks of the layer above,
// the first ones getting one more when they do not divide evenly.
std::uint32_t parentOfRank(const std::vector<TreeLayer>& layers, std::uint32_t rank);

} // namespace intercom
