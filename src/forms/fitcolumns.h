// Column widths fitted to what a grid shows: the header caption and a bounded sample of the
// rows (the first ones in view and after it), never every row, so that fitting a grid over a
// day of a million log rows costs what fitting a few hundred does.
#pragma once

namespace tez {

class mygrid;

// How many rows a fitting reads at most.
inline constexpr int kFitSampleRows = 200;

// Every shown column as wide as its caption and its widest value among the sampled rows,
// plus `extra` pixels.
void fitColumnsToContents(mygrid &grid, int extra = 0);

} // namespace tez
