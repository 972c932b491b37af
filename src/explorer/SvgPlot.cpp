#include "explorer/SvgPlot.h"

#include <cstdio>

namespace {

constexpr double width = 760;
constexpr double height = 520;
constexpr double left = 80;
constexpr double right = 30;
constexpr double top = 60;
constexpr double bottom = 70;
constexpr double plotWidth = width - left - right;
constexpr double plotHeight = height - top - bottom;

double x(double p) {
    return left + p * plotWidth;
}

double y(double r) {
    return top + (1 - r) * plotHeight;
}

std::string number(double v, int decimals = 2) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

}  // namespace

std::string spanningCurveSvg(const std::vector<std::pair<double, double>>& curve, int n,
                             std::int64_t trials) {
    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width, 0) +
           "\" height=\"" + number(height, 0) + "\" viewBox=\"0 0 " + number(width, 0) + " " +
           number(height, 0) + "\" font-family=\"sans-serif\" font-size=\"13\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + number(width / 2, 0) + "\" y=\"32\" text-anchor=\"middle\" " +
           "font-size=\"17\">Spanning probability R(p), " + std::to_string(n) + " \u00d7 " +
           std::to_string(n) + " grid, " + std::to_string(trials) +
           (trials == 1 ? " trial" : " trials") + "</text>\n";

    // Grid lines and ticks every 0.1 on both axes.
    svg += "<g stroke=\"#dddddd\" stroke-width=\"1\">\n";
    for (int i = 1; i < 10; ++i) {
        const double t = i / 10.0;
        svg += "<line x1=\"" + number(x(t)) + "\" y1=\"" + number(y(0)) + "\" x2=\"" +
               number(x(t)) + "\" y2=\"" + number(y(1)) + "\"/>\n";
        svg += "<line x1=\"" + number(x(0)) + "\" y1=\"" + number(y(t)) + "\" x2=\"" +
               number(x(1)) + "\" y2=\"" + number(y(t)) + "\"/>\n";
    }
    svg += "</g>\n";
    svg += "<g stroke=\"black\" stroke-width=\"1\">\n";
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0;
        svg += "<line x1=\"" + number(x(t)) + "\" y1=\"" + number(y(0)) + "\" x2=\"" +
               number(x(t)) + "\" y2=\"" + number(y(0) + 6) + "\"/>\n";
        svg += "<line x1=\"" + number(x(0) - 6) + "\" y1=\"" + number(y(t)) + "\" x2=\"" +
               number(x(0)) + "\" y2=\"" + number(y(t)) + "\"/>\n";
    }
    svg += "</g>\n";
    svg += "<g text-anchor=\"middle\">\n";
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0;
        svg += "<text x=\"" + number(x(t)) + "\" y=\"" + number(y(0) + 22) + "\">" + number(t, 1) +
               "</text>\n";
    }
    svg += "</g>\n<g text-anchor=\"end\">\n";
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0;
        svg += "<text x=\"" + number(x(0) - 10) + "\" y=\"" + number(y(t) + 4) + "\">" +
               number(t, 1) + "</text>\n";
    }
    svg += "</g>\n";
    svg += "<rect x=\"" + number(left) + "\" y=\"" + number(top) + "\" width=\"" +
           number(plotWidth) + "\" height=\"" + number(plotHeight) +
           "\" fill=\"none\" stroke=\"black\"/>\n";
    svg += "<text x=\"" + number(x(0.5)) + "\" y=\"" + number(height - 18) +
           "\" text-anchor=\"middle\">occupation probability p</text>\n";
    svg += "<text transform=\"translate(24 " + number(y(0.5)) +
           ") rotate(-90)\" text-anchor=\"middle\">spanning probability R(p)</text>\n";

    // The threshold, dashed, with its value.
    const double pc = x(squareLatticeThreshold);
    svg += "<line x1=\"" + number(pc) + "\" y1=\"" + number(y(0)) + "\" x2=\"" + number(pc) +
           "\" y2=\"" + number(y(1)) +
           "\" stroke=\"#d62728\" stroke-width=\"1.5\" stroke-dasharray=\"6 4\"/>\n";
    svg += "<text x=\"" + number(pc + 6) + "\" y=\"" + number(y(0.06)) +
           "\" fill=\"#d62728\">p<tspan dy=\"4\" font-size=\"10\">c</tspan>"
           "<tspan dy=\"-4\"> = 0.592746</tspan></text>\n";

    svg += "<polyline fill=\"none\" stroke=\"#1f77b4\" stroke-width=\"2\" points=\"";
    for (std::size_t i = 0; i < curve.size(); ++i) {
        svg += (i == 0 ? "" : " ") + number(x(curve[i].first)) + "," + number(y(curve[i].second));
    }
    svg += "\"/>\n</svg>\n";
    return svg;
}
