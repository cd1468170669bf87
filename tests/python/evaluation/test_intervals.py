# SPDX-License-Identifier: MIT
import math

import pytest

from tarnel.evaluation.intervals import clopper_pearson, regularized_incomplete_beta

# Exact binomial intervals as published statistics packages give them (R's binom.test).
KNOWN = [
    (0, 60, 0.0, 0.05962949),
    (5, 20, 0.08657147, 0.49104587),
    (1, 10, 0.002528579, 0.44501612),
    (50, 100, 0.39832113, 0.60167887),
    (3, 3, 0.29240177, 1.0),
    (1, 1000, 0.0000253175, 0.005558924),
]


@pytest.mark.parametrize("count,total,lower,upper", KNOWN)
def test_known_intervals(count, total, lower, upper):
    got = clopper_pearson(count, total)
    assert got[0] == pytest.approx(lower, rel=1e-6, abs=1e-12)
    assert got[1] == pytest.approx(upper, rel=1e-6)


@pytest.mark.parametrize("total", [1, 2, 7, 60, 1000, 50000])
def test_none_and_all_of_n_have_closed_forms(total):
    # 0 of n: upper solves (1 - p)^n = 0.025; n of n: lower solves p^n = 0.025.
    assert clopper_pearson(0, total) == (0.0, pytest.approx(1 - 0.025 ** (1 / total), rel=1e-9))
    assert clopper_pearson(total, total) == (pytest.approx(0.025 ** (1 / total), rel=1e-9), 1.0)


def _binomial_cdf(count, total, p):
    return sum(math.comb(total, k) * p ** k * (1 - p) ** (total - k) for k in range(count + 1))


@pytest.mark.parametrize("count,total", [(1, 7), (4, 30), (17, 40), (29, 30), (12, 200)])
def test_bounds_are_the_binomial_tail_quantiles(count, total):
    lower, upper = clopper_pearson(count, total)
    # P(X <= count | upper) = 0.025 and P(X >= count | lower) = 0.025, by plain summation.
    assert _binomial_cdf(count, total, upper) == pytest.approx(0.025, abs=1e-10)
    assert 1 - _binomial_cdf(count - 1, total, lower) == pytest.approx(0.025, abs=1e-10)
    mirrored = clopper_pearson(total - count, total)
    assert lower == pytest.approx(1 - mirrored[1], abs=1e-12)


def test_incomplete_beta_against_closed_forms():
    for x in (0.01, 0.3, 0.5, 0.77, 0.999):
        assert regularized_incomplete_beta(1, 1, x) == pytest.approx(x, abs=1e-14)
        assert regularized_incomplete_beta(2, 1, x) == pytest.approx(x * x, abs=1e-14)
        assert regularized_incomplete_beta(1, 3, x) == pytest.approx(1 - (1 - x) ** 3, abs=1e-14)


def test_undefined_and_invalid_proportions():
    assert all(math.isnan(v) for v in clopper_pearson(0, 0))
    for count, total in ((3, 2), (-1, 5)):
        with pytest.raises(ValueError):
            clopper_pearson(count, total)
