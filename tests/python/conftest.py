"""Shared inputs of the Python tests: data made at run time, never stored."""

import os

import numpy
import pytest


def smooth_samples(count, dtype="<u2", seed=7):
    """A slowly varying signal with a little noise, as sampled data looks."""
    rng = numpy.random.default_rng(seed)
    steps = rng.integers(-3, 4, size=count)
    values = 20000 + numpy.cumsum(steps)
    return values.astype(dtype)


@pytest.fixture(scope="session")
def zelvo_cli():
    path = os.environ.get("ZELVO_CLI")
    if not path or not os.path.exists(path):
        pytest.skip("ZELVO_CLI names no zelvo program")
    return path
