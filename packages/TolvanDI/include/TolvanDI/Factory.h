#pragma once

#include <functional>

namespace TolvanDI {

// A registration whose product needs one argument, such as a logger by source
// name. The registration returns a Factory; its user calls `instantiate`.
template<typename Product, typename Argument>
struct Factory {
    std::function<Product(Argument)> instantiate;
};

} // namespace TolvanDI
