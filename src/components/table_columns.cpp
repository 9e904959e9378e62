#include "components/table_columns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace murmuro::components {
namespace {

// Past this a table is as wide as it can be anyway (a column of 100% beside another).
constexpr double kWidestTable = 1'000'000;

using Widths = std::vector<double>;

double sum(const Widths& widths) { return std::accumulate(widths.begin(), widths.end(), 0.0); }

// The percentages as they count: what is left of 100 % once the columns before have theirs.
std::vector<double> percentages(const std::vector<TableColumn>& columns)
{
    std::vector<double> shares(columns.size(), 0.0);
    double left = 100;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].given != TableColumn::Given::Percent)
            continue;
        shares[i] = std::clamp(columns[i].value, 0.0, left);
        left -= shares[i];
    }
    return shares;
}

// Adds `amount` to the columns chosen, in proportion to their weights (evenly when they weigh
// nothing); false when none is chosen.
template <class Chosen, class Weight>
bool give(Widths& widths, const std::vector<TableColumn>& columns, double amount, Chosen chosen, Weight weight)
{
    double total = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (chosen(i)) {
            total += weight(i);
            ++count;
        }
    }
    if (count == 0)
        return false;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (chosen(i))
            widths[i] += total > 0 ? amount * weight(i) / total : amount / static_cast<double>(count);
    return true;
}

// Whole pixels that add up to the whole of the total, each column within half a pixel of its share.
std::vector<int> rounded(const Widths& widths)
{
    std::vector<int> pixels(widths.size());
    double sumSoFar = 0;
    long long roundedSoFar = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        sumSoFar += widths[i];
        const long long upTo = std::llround(sumSoFar);
        pixels[i] = static_cast<int>(std::max(0LL, upTo - roundedSoFar));
        roundedSoFar += pixels[i];
    }
    return pixels;
}

} // namespace

void spreadSpanningCell(std::vector<TableColumn>& columns, int first, int last, int least, int most)
{
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(columns.size()) - 1);
    if (first > last)
        return;
    auto spread = [&](int TableColumn::*field, int wanted) {
        long long have = 0, weights = 0;
        for (int i = first; i <= last; ++i) {
            have += columns[i].*field;
            weights += columns[i].most;
        }
        if (wanted <= have)
            return;
        const long long more = wanted - have;
        const int count = last - first + 1;
        long long given = 0;
        for (int i = first; i <= last; ++i) {
            const long long share = i == last ? more - given
                                    : weights > 0 ? more * columns[i].most / weights
                                                  : more / count;
            columns[i].*field += static_cast<int>(share);
            given += share;
        }
    };
    spread(&TableColumn::least, least);
    spread(&TableColumn::most, most);
    for (int i = first; i <= last; ++i)
        columns[i].most = std::max(columns[i].most, columns[i].least);
}

TableExtent tableExtent(const std::vector<TableColumn>& columns)
{
    const std::vector<double> shares = percentages(columns);
    double least = 0, most = 0, widestForPercent = 0, others = 0, percentLeft = 100;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        least += columns[i].least;
        most += columns[i].most;
        if (columns[i].given == TableColumn::Given::Percent) {
            if (shares[i] > 0)
                widestForPercent = std::max(widestForPercent, columns[i].most * 100.0 / shares[i]);
            percentLeft -= shares[i];
        } else {
            others += columns[i].most;
        }
    }
    if (others > 0)
        most = std::max(most, percentLeft > 0 ? others * 100.0 / percentLeft : kWidestTable);
    most = std::min(std::max(most, widestForPercent), kWidestTable);
    return {static_cast<int>(std::min(least, kWidestTable)), static_cast<int>(std::max(most, least))};
}

std::vector<int> columnWidths(const std::vector<TableColumn>& columns, int width)
{
    using Given = TableColumn::Given;
    const std::size_t n = columns.size();
    const std::vector<double> shares = percentages(columns);
    // What the columns are at each step from narrowest to widest: all at their least; the percentage
    // columns at their share; the pixel columns at their width too; every column at what it wants.
    std::array<Widths, 4> steps;
    for (auto& step : steps)
        step.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& column = columns[i];
        const double least = column.least;
        const double most = std::max(column.most, column.least);
        const double share = std::max(least, shares[i] * width / 100.0);
        const bool percent = column.given == Given::Percent;
        steps[0][i] = least;
        steps[1][i] = percent ? share : least;
        steps[2][i] = percent ? share : column.given == Given::Pixels ? most : least;
        steps[3][i] = percent ? share : most;
    }
    if (width <= sum(steps[0]))
        return rounded(steps[0]);
    for (std::size_t s = 0; s + 1 < steps.size(); ++s) {
        const double from = sum(steps[s]), to = sum(steps[s + 1]);
        if (width > to)
            continue;
        const double part = to > from ? (width - from) / (to - from) : 0.0;
        Widths widths(n);
        for (std::size_t i = 0; i < n; ++i)
            widths[i] = steps[s][i] + (steps[s + 1][i] - steps[s][i]) * part;
        return rounded(widths);
    }
    // Room beyond what every column wants: to the auto columns by what they want, then the pixel
    // columns by theirs, then the percentage columns by their shares, and last evenly.
    Widths widths = steps[3];
    const double surplus = width - sum(widths);
    auto kind = [&](std::size_t i, Given given) { return columns[i].given == given && columns[i].hasCells; };
    const auto byMost = [&](std::size_t i) { return static_cast<double>(columns[i].most); };
    const auto evenly = [](std::size_t) { return 0.0; };
    const auto auto_ = [&](std::size_t i) { return kind(i, Given::Auto); };
    if (!give(widths, columns, surplus, [&](std::size_t i) { return auto_(i) && columns[i].most > 0; }, byMost) &&
        !give(widths, columns, surplus, auto_, evenly) &&
        !give(widths, columns, surplus, [&](std::size_t i) { return kind(i, Given::Pixels) && columns[i].most > 0; }, byMost) &&
        !give(widths, columns, surplus, [&](std::size_t i) { return shares[i] > 0; }, [&](std::size_t i) { return shares[i]; }) &&
        !give(widths, columns, surplus, [&](std::size_t i) { return columns[i].hasCells; }, evenly))
        give(widths, columns, surplus, [](std::size_t) { return true; }, evenly);
    return rounded(widths);
}

} // namespace murmuro::components
