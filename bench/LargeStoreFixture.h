#pragma once

#include <QString>

namespace TolvanBench {

// A store folder whose history holds `count` short text items from one
// application, ten seconds apart, its search index caught up: what the
// benchmarks over long histories open.
//
// Made once per size and store format, through the store's own contexts and
// saves, into a cache folder kept between runs ($TOLVAN_BENCH_STORES, else
// /tmp/tolvan-bench-stores); each process then works on a copy of its own,
// taken on first use and deleted when the process ends, so what one run
// changes no later run sees. Call it outside a DI scope (it opens the store
// in one of its own). Empty when the store could not be made or copied.
//
// A million items take a few minutes to make the first time and seconds to
// copy after that; delete the cache folder to make them again.
QString largeStore(long count);

// The cache folder's path for `count` items (it may not exist yet).
QString largeStoreCachePath(long count);

} // namespace TolvanBench
