#pragma once

#include <vector>

// Weighted linear least squares: y_i ~ sum_j c_j f_j(x_i), each point weighted by 1 / sigma_i^2
// (Bevington and Robinson, Data Reduction and Error Analysis, ch. 7), for the few parameters
// of a finite-size extrapolation or an exponent.
struct LinearFit {
    std::vector<double> coefficients;
    std::vector<double> errors;     // from the covariance, the inverse of the normal matrix
    double chiSquare = 0;           // sum of (residual / sigma)^2
    int degreesOfFreedom = 0;       // points less parameters
    std::vector<double> residuals;  // y_i less the fit at x_i
};

// rows[i][j] = f_j(x_i), one row a point, as many points as parameters or more; sigma[i] > 0.
// Throws std::invalid_argument when the points cannot determine the parameters.
LinearFit weightedFit(const std::vector<std::vector<double>>& rows, const std::vector<double>& y,
                      const std::vector<double>& sigma);

// The straight line y = a + b x, weighted: coefficients {a, b}.
LinearFit weightedLine(const std::vector<double>& x, const std::vector<double>& y,
                       const std::vector<double>& sigma);
