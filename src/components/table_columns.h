// How the columns of a table share its width, as browsers' automatic table layout shares it: each
// column has the narrowest and the widest its cells can be laid out, and perhaps a width of its own
// (pixels or a percentage of the table); the table is as wide as its columns want, within the room
// it has, and the columns grow from their narrowest towards what they want in even steps.
#pragma once

#include <vector>

namespace murmuro::components {

struct TableColumn {
    enum class Given { Auto, Pixels, Percent };
    Given given = Given::Auto;
    // Pixels: the cell's outer width (padding and border included); Percent: of the table's room.
    double value = 0;
    int least = 0; // the narrowest its cells can be (their longest word, their widest picture)
    int most = 0;  // the widest they need (their text on one line), at least `least`
    // Whether any cell starts in the column (columns that only carry a spanning cell get no share of
    // the surplus while another can take it).
    bool hasCells = true;
};

// The cells spanning from `first` to `last` (inclusive) make those columns at least `least` and
// `most` wide together: the difference goes to them in proportion to what they want already.
void spreadSpanningCell(std::vector<TableColumn>& columns, int first, int last, int least, int most);

struct TableExtent {
    int least = 0; // the narrowest the columns can be together
    int most = 0;  // the width at which every column has what it wants
};
// The table's narrowest and widest columns together; a column given in percent makes the rest the
// remaining percentage of the table, so the table wants room enough for both.
TableExtent tableExtent(const std::vector<TableColumn>& columns);

// The columns' widths in a table whose columns have `width` pixels together (never narrower than
// each column's least: the table is then wider).
std::vector<int> columnWidths(const std::vector<TableColumn>& columns, int width);

} // namespace murmuro::components
