# SPDX-License-Identifier: MIT
"""Exact (Clopper-Pearson) binomial confidence intervals in pure Python.

The bounds are quantiles of beta distributions: for x successes in n trials
at confidence 1 - alpha the lower bound is the alpha/2 quantile of
Beta(x, n - x + 1) and the upper bound the 1 - alpha/2 quantile of
Beta(x + 1, n - x).  Quantiles are found by bisection on the regularised
incomplete beta function, evaluated by its continued fraction.
"""

import math

_EPS = 1e-300
_TOL = 1e-15


def _beta_continued_fraction(a, b, x):
    """Continued fraction of I_x(a, b) (modified Lentz), for x < (a+1)/(a+b+2)."""
    qab, qap, qam = a + b, a + 1.0, a - 1.0
    c, d = 1.0, 1.0 - qab * x / qap
    d = 1.0 / (d if abs(d) > _EPS else _EPS)
    h = d
    for m in range(1, 10000):
        m2 = 2 * m
        aa = m * (b - m) * x / ((qam + m2) * (a + m2))
        d = 1.0 + aa * d
        d = 1.0 / (d if abs(d) > _EPS else _EPS)
        c = 1.0 + aa / c
        c = c if abs(c) > _EPS else _EPS
        h *= d * c
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2))
        d = 1.0 + aa * d
        d = 1.0 / (d if abs(d) > _EPS else _EPS)
        c = 1.0 + aa / c
        c = c if abs(c) > _EPS else _EPS
        delta = d * c
        h *= delta
        if abs(delta - 1.0) < _TOL:
            break
    return h


def regularized_incomplete_beta(a, b, x):
    """I_x(a, b) for a, b > 0 and 0 <= x <= 1."""
    if x <= 0.0:
        return 0.0
    if x >= 1.0:
        return 1.0
    log_front = (math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b)
                 + a * math.log(x) + b * math.log1p(-x))
    front = math.exp(log_front)
    # The fraction converges fast on one side of the mean; use symmetry on the other.
    if x < (a + 1.0) / (a + b + 2.0):
        return front * _beta_continued_fraction(a, b, x) / a
    return 1.0 - front * _beta_continued_fraction(b, a, 1.0 - x) / b


def beta_quantile(q, a, b):
    """The p with I_p(a, b) = q, by bisection (I is increasing in p)."""
    lo, hi = 0.0, 1.0
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if mid <= lo or mid >= hi:
            break
        if regularized_incomplete_beta(a, b, mid) < q:
            lo = mid
        else:
            hi = mid
    return 0.5 * (lo + hi)


def clopper_pearson(count, total, confidence=0.95):
    """(lower, upper) exact interval of a proportion count/total.

    0 of n has lower bound 0 and n of n upper bound 1; with total 0 the
    proportion is undefined and both bounds are NaN.
    """
    if total < 0 or count < 0 or count > total:
        raise ValueError(f"count {count} of {total} is not a proportion")
    if total == 0:
        return (math.nan, math.nan)
    alpha = 1.0 - confidence
    lower = 0.0 if count == 0 else beta_quantile(alpha / 2.0, count, total - count + 1)
    upper = 1.0 if count == total else beta_quantile(1.0 - alpha / 2.0, count + 1, total - count)
    return (lower, upper)
