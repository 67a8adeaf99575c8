// Where the chart puts the labels of its marks (stop, start, cancel, ...): in rows of a strip above the
// plot, so that no label covers another or a line of the plot. A label starts just right of its mark; one
// that would cover an earlier label goes to the next row, one that no row holds there follows the label
// that ends first in its row (joined to its mark by a leader), and only when that runs past the chart's
// edge is a row added.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace SimChart
{
struct CLabelBox
{
    double fLeft = 0.0;
    double fWidth = 0.0;
    int nRow = 0;
};

// marks: each label's mark (its x) and the label's width, in time order; fMinX and fMaxX: where labels may
// lie; nRows: the rows the strip has (more are added only when needed); fGap: the least room between two
// labels of a row. The boxes in the order of the marks.
inline std::vector<CLabelBox> PlaceLabels(const std::vector<std::pair<double, double>>& marks, double fMinX,
                                          double fMaxX, int nRows, double fGap)
{
    std::vector<CLabelBox> boxes;
    std::vector<std::vector<std::pair<double, double>>> rows(static_cast<size_t>(std::max(1, nRows)));
    const auto fits = [&](size_t nRow, double fLeft, double fWidth)
    {
        for (const auto& [fOtherLeft, fOtherRight] : rows[nRow])
            if (fLeft < fOtherRight + fGap && fOtherLeft < fLeft + fWidth + fGap)
                return false;
        return fLeft >= fMinX && fLeft + fWidth <= fMaxX;
    };
    for (const auto& [fX, fWidth] : marks)
    {
        // Just right of the mark, or as far right as the chart allows.
        const double fNatural = std::max(fMinX, std::min(fX + 3.0, fMaxX - fWidth));
        CLabelBox box{fNatural, fWidth, -1};
        for (size_t nRow = 0; nRow < rows.size() && box.nRow < 0; ++nRow)
            if (fits(nRow, fNatural, fWidth))
                box.nRow = static_cast<int>(nRow);
        if (box.nRow < 0)
        {
            // After the label that ends first, in its row.
            size_t nBest = 0;
            double fBestEnd = 0.0;
            for (size_t nRow = 0; nRow < rows.size(); ++nRow)
            {
                double fEnd = fMinX;
                for (const auto& interval : rows[nRow])
                    fEnd = std::max(fEnd, interval.second);
                if (nRow == 0 || fEnd < fBestEnd)
                    nBest = nRow, fBestEnd = fEnd;
            }
            if (fits(nBest, fBestEnd + fGap, fWidth))
                box = CLabelBox{fBestEnd + fGap, fWidth, static_cast<int>(nBest)};
        }
        if (box.nRow < 0)
        {
            rows.emplace_back();
            box.nRow = static_cast<int>(rows.size() - 1);
        }
        rows[static_cast<size_t>(box.nRow)].emplace_back(box.fLeft, box.fLeft + box.fWidth);
        boxes.push_back(box);
    }
    return boxes;
}
} // namespace SimChart
