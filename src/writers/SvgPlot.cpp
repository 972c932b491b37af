/*
 * Builds SVG documents as strings: the single spanning curve, the log-log plot of union-find work,
 * and stacked panels of labelled curves. Each drawing opens the document with a shared helper,
 * works out its axes from the data, appends elements and closes the svg element itself. Later
 * elements cover earlier ones, so the grid comes first, then error bands, then curves. The two
 * probability plots share the p axis and the sorting by p, while the cost plot computes its own
 * decades. Titles and labels are inserted as they are, so they must already be valid XML text.
 */
#include "writers/SvgPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Pixel sizes of the page and its margins. The plot area comes out 760 - 80 - 30 = 650 wide and
// 520 - 60 - 70 = 390 high; the panel plot reuses the width and top margin but sets its own
// heights.
constexpr double width = 760;
constexpr double height = 520;
constexpr double left = 80;
constexpr double right = 30;
constexpr double top = 60;
constexpr double bottom = 70;
constexpr double plotWidth = width - left - right;
constexpr double plotHeight = height - top - bottom;

// The p axis: 0 to 1 in tenths, or, when the points lie within less than half of that (a window
// of --p around the threshold), their range widened to round ticks, so the window fills the
// plot and its error bands can be seen.
struct PAxis {
    double from = 0;
    double step = 0.1;
    int intervals = 10;
    int decimals = 1;

    double to() const { return from + intervals * step; }
    // Maps the axis ends onto the frame: from lands on x = 80 and to() on x = 730. It divides by
    // the axis length, so step and intervals must stay above zero.
    double at(double p) const { return left + (p - from) / (to() - from) * plotWidth; }
    double tick(int i) const { return from + i * step; }
    bool holds(double p) const { return p >= from && p <= to(); }
};

// Worked case: 0.55 to 0.65 spans 0.1, so the decade is 0.1. Steps 0.1 and 0.05 give one and two
// intervals, 0.02 gives five and is taken. The ends 27.5 and 32.5 steps round out to 27 and 33,
// making an axis from 0.54 to 0.66 with six intervals and two decimals.
PAxis pAxis(double low, double high) {
    PAxis axis;
    const double span = high - low;
    // Written as a negation so that a single p, the negative span of an empty set and a NaN all
    // fall back to the full 0 to 1 axis, before the logarithm below could see them.
    if (!(span > 1e-9) || span >= 0.5) {
        return axis;
    }
    // The largest step of 1, 2 or 5 times a power of ten that leaves four intervals or more; 0 and
    // 1 are multiples of each, so the rounded ends stay within [0, 1].
    const double decade = std::pow(10.0, std::floor(std::log10(span) + 1e-9));
    double step = decade / 10;
    for (const double candidate : {decade, decade / 2, decade / 5}) {
        if (span / candidate >= 4) {
            step = candidate;
            break;
        }
    }
    // The 1e-9 absorbs division error: an end that is meant to sit on a tick but comes out a hair
    // beyond it would otherwise add an empty interval.
    const double first = std::floor(low / step + 1e-9);
    const double last = std::ceil(high / step - 1e-9);
    axis.from = first * step;
    axis.step = step;
    axis.intervals = static_cast<int>(last - first);
    // Enough decimals to tell neighbouring ticks apart: step 0.1 needs one, 0.05 and 0.02 need
    // two, 0.005 needs three. Subtracting 1e-9 keeps an exact power of ten from being rounded up
    // to one more.
    axis.decimals = std::max(1, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    return axis;
}

// The points and their errors sorted by p, so that a line through p asked out of order (as --p
// keeps them) does not double back on itself.
struct Line {
    std::vector<std::pair<double, double>> points;
    // Either empty or matched to points index by index.
    std::vector<double> errors;
};

// Sorts indices rather than the points, so that each error moves with its point. The sort is
// stable, so repeated values of p keep their given order. Errors whose count differs from the
// points' are dropped as a whole, which later leaves the curve without a band.
Line inPOrder(const std::vector<std::pair<double, double>>& points,
              const std::vector<double>& errors) {
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return points[a].first < points[b].first;
    });
    Line line;
    const bool withErrors = errors.size() == points.size();
    for (const std::size_t i : order) {
        line.points.push_back(points[i]);
        if (withErrors) {
            line.errors.push_back(errors[i]);
        }
    }
    return line;
}

// The bounds start reversed, at 1 and 0, which suits p within [0, 1]. With no points they stay
// reversed, and pAxis answers the negative span with its default axis.
template <typename Points>
PAxis pAxisOf(const Points& points) {
    double low = 1;
    double high = 0;
    for (const auto& point : points) {
        low = std::min(low, point.first);
        high = std::max(high, point.first);
    }
    return pAxis(low, high);
}

// SVG's y grows downwards, hence the 1 - r: R = 1 is at y = 60, R = 0.5 at 255 and R = 0 at 450.
// This scale belongs to the single-curve plot; the other two define their own py.
double y(double r) {
    return top + (1 - r) * plotHeight;
}

// Fixed notation, two decimals unless told otherwise. snprintf takes its decimal sign from the C
// locale, and SVG coordinates need a point, so the process must keep a locale that has one.
std::string number(double v, int decimals = 2) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The document's opening: the declaration, the svg element, a white ground and the title.
std::string documentStart(double documentHeight, const std::string& title) {
    // The svg element is left open: the caller appends the content and the closing tag. The
    // viewBox equals the pixel size, so one unit in all the coordinates is one pixel at natural
    // size.
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width, 0) +
           "\" height=\"" + number(documentHeight, 0) + "\" viewBox=\"0 0 " + number(width, 0) +
           " " + number(documentHeight, 0) + "\" font-family=\"sans-serif\" font-size=\"13\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + number(width / 2, 0) + "\" y=\"32\" text-anchor=\"middle\" " +
           "font-size=\"17\">" + title + "</text>\n";
    return svg;
}

// A polygon shading value +- error along the points, in the curve's colour, under it.
template <typename X, typename Y>
std::string errorBand(const std::vector<std::pair<double, double>>& points,
                      const std::vector<double>& errors, const std::string& colour, X px, Y py) {
    // Missing errors are a normal case and give an empty string, so callers can append the result
    // without a test.
    if (errors.size() != points.size() || points.empty()) {
        return {};
    }
    std::string svg = "<polygon fill=\"" + colour +
                      "\" fill-opacity=\"0.25\" stroke=\"none\" class=\"error-band\" points=\"";
    // The outline runs along value + error from first to last point, then back along value -
    // error. The points must already be sorted by p, or the polygon would cross itself.
    for (std::size_t i = 0; i < points.size(); ++i) {
        svg += (i == 0 ? "" : " ") + number(px(points[i].first)) + "," +
               number(py(points[i].second + errors[i]));
    }
    // The index is unsigned, so it is tested before it is lowered: the body sees size - 1 down to
    // 0 and the loop ends without wrapping round inside it.
    for (std::size_t i = points.size(); i-- > 0;) {
        svg += " " + number(px(points[i].first)) + "," + number(py(points[i].second - errors[i]));
    }
    return svg + "\"/>\n";
}

}  // namespace

std::string spanningCurveSvg(const std::vector<std::pair<double, double>>& curve, int n,
                             std::int64_t trials, const std::vector<double>& errors) {
    std::string svg = documentStart(
        height, "Spanning probability R(p), " + std::to_string(n) + " \u00d7 " + std::to_string(n) +
                    " grid, " + std::to_string(trials) + (trials == 1 ? " trial" : " trials"));

    // Only the drawn line needs the order; the axis takes just the smallest and largest p, so it
    // can read the curve as given.
    const Line line = inPOrder(curve, errors);
    const PAxis axis = pAxisOf(curve);
    auto x = [&](double p) { return axis.at(p); };
    const double xLeft = left;
    const double xRight = left + plotWidth;

    // Grid lines and ticks every 0.1 on the R axis, at the p axis's ticks on the other.
    svg += "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
    // Inner ticks only, since the frame drawn below covers both ends.
    for (int i = 1; i < axis.intervals; ++i) {
        const double at = x(axis.tick(i));
        svg += "<line x1=\"" + number(at) + "\" y1=\"" + number(y(0)) + "\" x2=\"" + number(at) +
               "\" y2=\"" + number(y(1)) + "\"/>\n";
    }
    for (int i = 1; i < 10; ++i) {
        const double t = i / 10.0;
        svg += "<line x1=\"" + number(xLeft) + "\" y1=\"" + number(y(t)) + "\" x2=\"" +
               number(xRight) + "\" y2=\"" + number(y(t)) + "\"/>\n";
    }
    svg += "</g>\n";
    svg += "<g stroke=\"black\" stroke-width=\"1\">\n";
    // One loop serves both axes, whose tick counts can differ, so each has its own test. The p
    // axis may have fewer than ten intervals or more: 0.519 to 0.715 takes step 0.02 from 0.50 to
    // 0.72, which is eleven.
    for (int i = 0; i <= std::max(axis.intervals, 10); ++i) {
        if (i <= axis.intervals) {
            const double at = x(axis.tick(i));
            svg += "<line x1=\"" + number(at) + "\" y1=\"" + number(y(0)) + "\" x2=\"" +
                   number(at) + "\" y2=\"" + number(y(0) + 6) + "\"/>\n";
        }
        if (i <= 10) {
            const double t = i / 10.0;
            svg += "<line x1=\"" + number(xLeft - 6) + "\" y1=\"" + number(y(t)) + "\" x2=\"" +
                   number(xLeft) + "\" y2=\"" + number(y(t)) + "\"/>\n";
        }
    }
    svg += "</g>\n";
    svg += "<g text-anchor=\"middle\">\n";
    for (int i = 0; i <= axis.intervals; ++i) {
        const double t = axis.tick(i);
        svg += "<text x=\"" + number(x(t)) + "\" y=\"" + number(y(0) + 22) + "\">" +
               number(t, axis.decimals) + "</text>\n";
    }
    svg += "</g>\n<g text-anchor=\"end\">\n";
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0;
        svg += "<text x=\"" + number(xLeft - 10) + "\" y=\"" + number(y(t) + 4) + "\">" +
               number(t, 1) + "</text>\n";
    }
    svg += "</g>\n";
    svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" +
           number(plotWidth) + "\" height=\"" + number(plotHeight) +
           "\" fill=\"none\" stroke=\"black\"/>\n";
    svg += "<text x=\"" + number(left + plotWidth / 2) + "\" y=\"" + number(height - 18) +
           "\" text-anchor=\"middle\">occupation probability p</text>\n";
    svg += "<text transform=\"translate(24 " + number(y(0.5)) +
           ") rotate(-90)\" text-anchor=\"middle\">spanning probability R(p)</text>\n";

    // The threshold, dashed, with its value, where the axis reaches it.
    if (axis.holds(squareLatticeThreshold)) {
        const double pc = x(squareLatticeThreshold);
        svg += "<line x1=\"" + number(pc) + "\" y1=\"" + number(y(0)) + "\" x2=\"" + number(pc) +
               "\" y2=\"" + number(y(1)) +
               "\" stroke=\"#d62728\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
        // The dy of a tspan shifts all text after it, so the second tspan moves up by 4 to bring
        // the value back to the baseline after the lowered c.
        svg += "<text x=\"" + number(pc + 6) + "\" y=\"" + number(y(0.06)) +
               "\" fill=\"#d62728\">p<tspan dy=\"4\" font-size=\"10\">c</tspan>"
               "<tspan dy=\"-4\"> = " +
               number(squareLatticeThreshold, 6) + "</tspan></text>\n";
    }

    // The band goes in before the polyline so that the curve stays visible on top. Both use the
    // sorted points.
    svg += errorBand(line.points, line.errors, "#1f77b4", x, y);
    svg += "<polyline fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"2\" points=\"";
    for (std::size_t i = 0; i < line.points.size(); ++i) {
        svg += (i == 0 ? "" : " ") + number(x(line.points[i].first)) + "," +
               number(y(line.points[i].second));
    }
    svg += "\"/>\n</svg>\n";
    return svg;
}

// Both axes are logarithmic, so each n and each cost must be above zero. Sizes 64 to 512 have 4096
// to 262144 cells, logarithms of about 3.6 and 5.4, so the x axis runs from 10^3 to 10^6.
std::string costGrowthSvg(const std::vector<CostSeries>& series, std::int64_t trials) {
    // Axes in whole decades around every point, so both series fit on any run.
    double lowX = 1e300;
    double highX = 0;
    double lowY = 1e300;
    double highY = 0;
    for (const CostSeries& s : series) {
        for (const CostSize& size : s.sizes) {
            // Widened to double before multiplying, because n * n overflows a 32-bit int once n
            // passes 46340.
            const double cells = static_cast<double>(size.n) * size.n;
            lowX = std::min(lowX, cells);
            highX = std::max(highX, cells);
            lowY = std::min(lowY, size.costPerCell);
            highY = std::max(highY, size.costPerCell);
        }
    }
    // highX keeps its starting zero only if the loops saw no size. Without this the untouched
    // 1e300 bounds would set the axes.
    if (highX == 0) {  // nothing measured: one empty decade
        lowX = lowY = 1;
        highX = highY = 10;
    }
    const int fromX = static_cast<int>(std::floor(std::log10(lowX)));
    // At least one decade is kept, because px and py divide by the number of decades. A lone n =
    // 100 has 10^4 cells, where floor and ceil both give 4, so the axis runs from 4 to 5.
    const int toX = std::max(fromX + 1, static_cast<int>(std::ceil(std::log10(highX))));
    const int fromY = static_cast<int>(std::floor(std::log10(lowY)));
    const int toY = std::max(fromY + 1, static_cast<int>(std::ceil(std::log10(highY))));
    auto px = [&](double cells) {
        return left + (std::log10(cells) - fromX) / (toX - fromX) * plotWidth;
    };
    auto py = [&](double cost) {
        return top + (1 - (std::log10(cost) - fromY) / (toY - fromY)) * plotHeight;
    };

    std::string svg =
        documentStart(height, "Union-find work per opened cell, " + std::to_string(trials) +
                                  (trials == 1 ? " trial" : " trials") + " a size");
    svg += "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
    for (int d = fromX + 1; d < toX; ++d) {
        const double at = px(std::pow(10.0, d));
        svg += "<line x1=\"" + number(at) + "\" y1=\"" + number(top) + "\" x2=\"" + number(at) +
               "\" y2=\"" + number(top + plotHeight) + "\"/>\n";
    }
    for (int d = fromY + 1; d < toY; ++d) {
        const double at = py(std::pow(10.0, d));
        svg += "<line x1=\"" + number(left) + "\" y1=\"" + number(at) + "\" x2=\"" +
               number(left + plotWidth) + "\" y2=\"" + number(at) + "\"/>\n";
    }
    svg += "</g>\n<g text-anchor=\"middle\">\n";
    // Decades are labelled at both ends too, unlike the grid lines above. The exponent is a
    // smaller tspan raised by 6, so negative powers on the cost axis need no special case.
    for (int d = fromX; d <= toX; ++d) {
        svg += "<text x=\"" + number(px(std::pow(10.0, d))) + "\" y=\"" +
               number(top + plotHeight + 22) + "\">10<tspan dy=\"-6\" font-size=\"10\">" +
               std::to_string(d) + "</tspan></text>\n";
    }
    svg += "</g>\n<g text-anchor=\"end\">\n";
    for (int d = fromY; d <= toY; ++d) {
        svg += "<text x=\"" + number(left - 10) + "\" y=\"" + number(py(std::pow(10.0, d)) + 4) +
               "\">10<tspan dy=\"-6\" font-size=\"10\">" + std::to_string(d) + "</tspan></text>\n";
    }
    svg += "</g>\n";
    svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" +
           number(plotWidth) + "\" height=\"" + number(plotHeight) +
           "\" fill=\"none\" stroke=\"black\"/>\n";
    svg += "<text x=\"" + number(left + plotWidth / 2) + "\" y=\"" + number(height - 18) +
           "\" text-anchor=\"middle\">cells N\u00b2 (log scale)</text>\n";
    svg += "<text transform=\"translate(24 " + number(top + plotHeight / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">compareCount per opened cell (log scale)"
           "</text>\n";

    int legend = 0;
    for (const CostSeries& s : series) {
        // Colour and name follow from the compression flag alone, so the plot can tell apart one
        // series of each kind and no more.
        const char* colour = s.compression ? "#1f77b4" : "#d62728";
        const std::string label = s.compression ? "with compression" : "without compression";
        // The group's stroke and fill reach everything inside it. The polyline must therefore turn
        // its fill off, and the legend text its stroke, while the circles and the sample line take
        // the colour as it is.
        svg += "<g stroke=\"" + std::string(colour) + "\" fill=\"" + colour + "\">\n";
        svg += "<polyline fill=\"none\" stroke-width=\"2\" points=\"";
        // Points are joined in the order given, with no sorting, so the sizes should come in
        // rising or falling order.
        for (std::size_t i = 0; i < s.sizes.size(); ++i) {
            const double cells = static_cast<double>(s.sizes[i].n) * s.sizes[i].n;
            svg +=
                (i == 0 ? "" : " ") + number(px(cells)) + "," + number(py(s.sizes[i].costPerCell));
        }
        svg += "\"/>\n";
        for (const CostSize& size : s.sizes) {
            svg += "<circle r=\"3.5\" cx=\"" + number(px(static_cast<double>(size.n) * size.n)) +
                   "\" cy=\"" + number(py(size.costPerCell)) + "\"/>\n";
        }
        // Legend rows are 20 apart inside the frame: y = 80 for the first series, 100 for the
        // second.
        const double ly = top + 20 + 20 * legend++;
        svg += "<line x1=\"" + number(left + 16) + "\" y1=\"" + number(ly) + "\" x2=\"" +
               number(left + 40) + "\" y2=\"" + number(ly) + "\" stroke-width=\"2\"/>\n";
        svg += "<text x=\"" + number(left + 48) + "\" y=\"" + number(ly + 4) +
               "\" stroke=\"none\" fill=\"black\">" + label + "</text>\n</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

// Pairs p[k] with values[k], so values needs at least as many entries as p. The errors are passed
// on unchecked; an empty or mismatched list just means no band. Markers are left off for the
// caller to switch on.
PlotSeries curveSeries(std::string label, const std::vector<double>& p,
                       const std::vector<double>& values, const std::vector<double>& errors,
                       int colour, bool dashed) {
    PlotSeries series{std::move(label), {}, colour, dashed, false, errors};
    for (std::size_t k = 0; k < p.size(); ++k) {
        series.points.emplace_back(p[k], values[k]);
    }
    return series;
}

// Splits the estimates into means and errors and hands them to the overload above, so there must
// be one estimate for each p. The result has an error band and no dash.
PlotSeries curveSeries(std::string label, const std::vector<double>& p,
                       const std::vector<Estimate>& estimates, int colour) {
    std::vector<double> values;
    std::vector<double> errors;
    for (const Estimate& e : estimates) {
        values.push_back(e.mean);
        errors.push_back(e.error);
    }
    return curveSeries(std::move(label), p, values, errors, colour);
}

// Stacks the panels from top to bottom, each with its own y scale and legend but with one common p
// axis. An empty panel list still gives a valid document holding just the title.
std::string curvesSvg(const std::string& title, const std::vector<PlotPanel>& panels,
                      double threshold) {
    // Colour numbers wrap after eight, so the ninth size is drawn in the first size's colour
    // again.
    static const char* const colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                          "#ff7f0e", "#8c564b", "#e377c2", "#17becf"};
    constexpr double panelHeight = 330;
    constexpr double gap = 80;
    // Each panel takes 330 + 80, the gap leaving room for tick labels and the axis title; two
    // panels make 60 + 2 * 410 = 880 high.
    const double total = top + static_cast<double>(panels.size()) * (panelHeight + gap);
    std::string svg = documentStart(total, title);
    // Points of all panels are pooled before the axis is chosen, so the same p sits at the same x
    // in each panel and curves can be compared vertically.
    std::vector<std::pair<double, double>> everyPoint;
    for (const PlotPanel& panel : panels) {
        for (const PlotSeries& s : panel.series) {
            everyPoint.insert(everyPoint.end(), s.points.begin(), s.points.end());
        }
    }
    const PAxis axis = pAxisOf(everyPoint);
    // Beyond eight intervals only every second tick is labelled, to keep the numbers apart: the
    // default axis shows 0.0, 0.2 and so on to 1.0.
    const int labelEvery = axis.intervals > 8 ? 2 : 1;
    for (std::size_t k = 0; k < panels.size(); ++k) {
        const PlotPanel& panel = panels[k];
        const double y0 = top + static_cast<double>(k) * (panelHeight + gap);
        double highest = 0;
        for (const PlotSeries& s : panel.series) {
            for (const auto& point : s.points) {
                highest = std::max(highest, point.second);
            }
        }
        // A round top for the y axis: 1 for probabilities, else the next 1, 2 or 5 times 10^k.
        double yTop = 1;
        // The tolerance keeps a probability that rounding pushed just above 1 on the 0 to 1 scale.
        // For larger values the decade picks the top: 12 gives 20, 37 gives 50 and 73 gives 100.
        // Error bars do not count towards highest.
        if (highest > 1 + 1e-9) {
            const double decade = std::pow(10.0, std::floor(std::log10(highest)));
            yTop = decade * (highest <= 2 * decade ? 2 : highest <= 5 * decade ? 5 : 10);
        }
        auto px = [&](double p) { return axis.at(p); };
        auto py = [&](double v) { return y0 + (1 - v / yTop) * panelHeight; };
        svg += "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
        for (int i = 1; i < axis.intervals; ++i) {
            const double at = px(axis.tick(i));
            svg += "<line x1=\"" + number(at) + "\" y1=\"" + number(y0) + "\" x2=\"" + number(at) +
                   "\" y2=\"" + number(y0 + panelHeight) + "\"/>\n";
        }
        for (int i = 1; i < 10; ++i) {
            const double t = i / 10.0;
            svg += "<line x1=\"" + number(left) + "\" y1=\"" + number(py(t * yTop)) + "\" x2=\"" +
                   number(left + plotWidth) + "\" y2=\"" + number(py(t * yTop)) + "\"/>\n";
        }
        svg += "</g>\n<g text-anchor=\"middle\">\n";
        for (int i = 0; i <= axis.intervals; i += labelEvery) {
            const double t = axis.tick(i);
            svg += "<text x=\"" + number(px(t)) + "\" y=\"" + number(y0 + panelHeight + 20) +
                   "\">" + number(t, axis.decimals) + "</text>\n";
        }
        svg += "</g>\n<g text-anchor=\"end\">\n";
        // Labels go on every second of the ten y divisions. From a top of 10 upwards they are
        // whole numbers, such as 0, 4, 8 for a top of 20; below that one decimal is exact, such as
        // 0.4 for a top of 2.
        for (int i = 0; i <= 10; i += 2) {
            const double v = i / 10.0 * yTop;
            svg += "<text x=\"" + number(left - 8) + "\" y=\"" + number(py(v) + 4) + "\">" +
                   number(v, yTop >= 10 ? 0 : 1) + "</text>\n";
        }
        svg += "</g>\n";
        svg += "<rect x=\"" + number(left) + "\" y=\"" + number(y0) + "\" width=\"" +
               number(plotWidth) + "\" height=\"" + number(panelHeight) +
               "\" fill=\"none\" stroke=\"black\"/>\n";
        svg += "<text x=\"" + number(left + plotWidth / 2) + "\" y=\"" +
               number(y0 + panelHeight + 40) +
               "\" text-anchor=\"middle\">occupation probability p</text>\n";
        svg += "<text transform=\"translate(24 " + number(y0 + panelHeight / 2) +
               ") rotate(-90)\" text-anchor=\"middle\">" + panel.yLabel + "</text>\n";
        if (axis.holds(threshold)) {
            const double pc = px(threshold);
            svg += "<line x1=\"" + number(pc) + "\" y1=\"" + number(y0) + "\" x2=\"" + number(pc) +
                   "\" y2=\"" + number(y0 + panelHeight) +
                   "\" stroke=\"#777777\" stroke-width=\"1\" stroke-dasharray=\"6 4\"/>\n";
        }
        int legend = 0;
        for (const PlotSeries& s : panel.series) {
            const std::string colour = colours[static_cast<std::size_t>(s.colour) % 8];
            const double ly = y0 + 18 + 18 * legend++;
            // A marker series is finished here: dots in the given order, no sorting and no error
            // band, then a single dot as its legend sample, centred where a line sample would be.
            // The continue skips the line drawing.
            if (s.markers) {
                svg += "<g fill=\"" + colour + "\">\n";
                for (const auto& [p, v] : s.points) {
                    svg += "<circle r=\"2.5\" cx=\"" + number(px(p)) + "\" cy=\"" + number(py(v)) +
                           "\"/>\n";
                }
                svg += "<circle r=\"2.5\" cx=\"" + number(left + 24) + "\" cy=\"" + number(ly) +
                       "\"/>\n</g>\n";
                svg += "<text x=\"" + number(left + 42) + "\" y=\"" + number(ly + 4) + "\">" +
                       s.label + "</text>\n";
                continue;
            }
            // The text closes the stroke attribute's quote and leaves its own open, and the piece
            // appended after it supplies the closing one. Dashed gives stroke="#1f77b4"
            // stroke-dasharray="5 3" stroke-width="1.8"; solid just leaves the middle attribute
            // out.
            const std::string dash = s.dashed ? "\" stroke-dasharray=\"5 3" : "";
            const Line line = inPOrder(s.points, s.errors);
            svg += errorBand(line.points, line.errors, colour, px, py);
            svg += "<polyline fill=\"none\" stroke=\"";
            svg += colour;
            svg += dash;
            svg += "\" stroke-width=\"1.8\" points=\"";
            for (std::size_t i = 0; i < line.points.size(); ++i) {
                svg += (i == 0 ? "" : " ") + number(px(line.points[i].first)) + "," +
                       number(py(line.points[i].second));
            }
            svg += "\"/>\n";
            // The legend sample repeats the colour and dash of the curve, which is what lets a
            // reader match two series of one size.
            svg += "<line x1=\"" + number(left + 12) + "\" y1=\"" + number(ly) + "\" x2=\"" +
                   number(left + 36) + "\" y2=\"" + number(ly) + "\" stroke=\"";
            svg += colour;
            svg += dash;
            svg += "\" stroke-width=\"1.8\"/>\n";
            svg += "<text x=\"" + number(left + 42) + "\" y=\"" + number(ly + 4) + "\">" + s.label +
                   "</text>\n";
        }
    }
    svg += "</svg>\n";
    return svg;
}
