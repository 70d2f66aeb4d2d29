#pragma once

#include <QStringView>

namespace Platform {

// How deeply the elements of an HTML text nest, as QTextDocument's importer
// would build them, counted no further than `limit + 1`: the answer is
// min(depth, limit + 1). Linear in the text whatever its markup.
//
// The importer costs time in the square of the nesting depth (every new
// element copies and walks the formats of all its ancestors), so the reader
// measures it first. The count follows the importer's rules where they keep
// nesting down (<p> and <li> end an open element of their own name, table
// parts and definition terms climb to their container, </x> closes up to
// the nearest open x, <x/> and <br>, <img>, <hr>, <meta> hold nothing,
// comments hold no markup) and otherwise counts every start tag as nesting,
// so that it never comes out lower than the importer's own depth.
qsizetype htmlNestingDepth(QStringView html, qsizetype limit);

} // namespace Platform
