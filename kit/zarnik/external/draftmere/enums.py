"""Stand-in for the drafting application's enumerations: two small ones, exported by ``__all__``."""
from enum import Enum

__all__ = ["DrawingColor", "LineWeight"]


class DrawingColor(Enum):
    BY_BLOCK = 0
    RED = 1
    YELLOW = 2


class LineWeight(Enum):
    BY_LAYER = -1
    THIN = 13
    THICK = 50
