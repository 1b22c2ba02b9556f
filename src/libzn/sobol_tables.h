#pragma once
// Fixed tables of the Sobol generator (generated into sobol_tables.cpp).
#include <stdint.h>

namespace zn_sobol_tables {

// Number of primitive polynomials: one per dimension after the first.
constexpr int kPolynomialCount = 1110;
// Rows of initial direction numbers (the highest polynomial degree).
constexpr int kInitialRows = 13;

// Primitive polynomials over GF(2), bit i the coefficient of x^i, degrees 1 to 13.
extern const uint32_t kPolynomials[kPolynomialCount];
// Row k: the (k+1)-th initial direction number of each dimension after the first (odd and below
// 2^(k+1)), 0 past the polynomial's degree.
extern const uint32_t kInitial[kInitialRows][kPolynomialCount];

}  // namespace zn_sobol_tables
