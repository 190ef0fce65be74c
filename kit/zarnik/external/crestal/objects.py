"""Stand-in for the kit's model objects of the cross-section checking application.

The names, constructor argument orders, ``id`` attributes, ``_serialize()`` and the
enumeration members that the ``crestal`` module names exist here; the application's full
object model does not. Every object serialises its own attributes as they are held (tuples,
enumeration members and nested objects included), so the module's encoder meets each case it
has to handle: plain ``Enum`` members (the base materials), ``IntEnum`` members (most other
enumerations) and members whose value is itself an object with ``_serialize``
(``ReinfDiagramType``).
"""
from __future__ import annotations

from enum import Enum, IntEnum
from typing import Any, Dict, Optional, Sequence, Tuple


class _OpenObject:
    """Base of the model objects: serialises to its attributes, in the order they were set."""

    def _serialize(self) -> Dict[str, Any]:
        return dict(vars(self))

    def __repr__(self) -> str:
        fields = ", ".join(f"{name}={value!r}" for name, value in vars(self).items())
        return f"{type(self).__name__}({fields})"


class _ReferenceElement(_OpenObject):
    """A reference to another model object by id and type name."""

    def __init__(self, id: int, type_name: str) -> None:  # noqa: A002 - the application's name
        self.id = id
        self.type = type_name


# --- enumerations ------------------------------------------------------------------------


class _DiagramShape(_OpenObject):
    """The value of a ``ReinfDiagramType`` member: the diagram's code and its branch count."""

    def __init__(self, code: int, branches: int) -> None:
        self.code = code
        self.branches = branches


class BarSurface(IntEnum):
    SMOOTH = 0
    RIBBED = 1


class ReinfClass(IntEnum):
    A = 0
    B = 1
    C = 2


class ReinfType(IntEnum):
    BARS = 0
    DECOILED_RODS = 1
    WIRE_FABRICS = 2
    LATTICE_GIRDERS = 3


class ReinfDiagramType(Enum):
    BILINEAR_INCLINED = _DiagramShape(0, 2)
    BILINEAR_HORIZONTAL = _DiagramShape(1, 2)


class ReinfFabrication(IntEnum):
    HOT_ROLLED = 0
    COLD_WORKED = 1


class ConcDiagramType(IntEnum):
    BILINEAR = 0
    PARABOLIC = 1


class ConcAggregateType(IntEnum):
    QUARTZITE = 0
    LIMESTONE = 1
    SANDSTONE = 2
    BASALT = 3


class ConcCementClass(IntEnum):
    S = 0
    R = 1
    N = 2


class CrossSectionType(IntEnum):
    GENERAL = 0
    RECT = 1
    O = 2  # noqa: E741 - the application's name
    TRAPEZOID = 3
    IGN = 4
    IGH = 5
    BEAM_SHAPE_I_HAUNCH_CHAMFER = 6
    TG = 7
    TTFH = 8
    TGREV = 9
    TCHAMFER_1 = 10
    TCHAMFER_2 = 11
    TWH = 12
    TTFHREV = 13
    TWHREV = 14


class MemberType(IntEnum):
    BEAM = 0
    COLUMN = 1
    BEAM_SLAB = 2
    SLAB = 3


class TwoWaySlabType(IntEnum):
    SHELL_AS_PLATE = 0
    SHELL_AS_WALL = 1
    SLAB = 2
    WALL = 3


class ConcreteMaterial(Enum):
    C12_15 = "C12/15"
    C20_25 = "C20/25"
    C30_37 = "C30/37"
    C45_55 = "C45/55"


class ReinforcementMaterial(Enum):
    B_400A = "B 400A"
    B_500A = "B 500A"
    B_500B = "B 500B"


_MATERIAL_NAMES: Dict[Enum, Dict[str, str]] = {
    **{m: {"name": m.value} for m in ConcreteMaterial},
    **{m: {"name": m.value} for m in ReinforcementMaterial},
}

# fck and fyk in MPa, epsuk in units of 1e-4.
_MATERIAL_PROPERTIES: Dict[Enum, Dict[str, float]] = {
    ConcreteMaterial.C12_15: {"fck": 12},
    ConcreteMaterial.C20_25: {"fck": 20},
    ConcreteMaterial.C30_37: {"fck": 30},
    ConcreteMaterial.C45_55: {"fck": 45},
    ReinforcementMaterial.B_400A: {"fyk": 400, "ftk_by_fyk": 1.05, "epsuk": 25},
    ReinforcementMaterial.B_500A: {"fyk": 500, "ftk_by_fyk": 1.05, "epsuk": 25},
    ReinforcementMaterial.B_500B: {"fyk": 500, "ftk_by_fyk": 1.08, "epsuk": 50},
}


# --- project, settings and loading --------------------------------------------------------


class ProjectData(_OpenObject):
    def __init__(self, name: str = "", author: str = "") -> None:
        self.name = name
        self.author = author


class CodeSettings(_OpenObject):
    def __init__(self, code: str = "EN 1992-1-1", national_annex: str = "Standard") -> None:
        self.code = code
        self.national_annex = national_annex


class CalculationSetup(_OpenObject):
    def __init__(self, uls_response: bool = True, uls_shear: bool = True, sls_crack: bool = True) -> None:
        self.uls_response = uls_response
        self.uls_shear = uls_shear
        self.sls_crack = sls_crack


class ExposureClassesDataEc2(_OpenObject):
    def __init__(self, carbonation: Optional[str] = None, chlorides: Optional[str] = None) -> None:
        self.carbonation = carbonation
        self.chlorides = chlorides


class ConcDependentParams(_OpenObject):
    def __init__(self, fctm: float, ecm: float) -> None:
        self.fctm = fctm
        self.ecm = ecm


class ThermalState(_OpenObject):
    def __init__(self, expansion: Tuple[float, ...] = (), conductivity: Tuple[float, ...] = ()) -> None:
        self.expansion = expansion
        self.conductivity = conductivity


class LoadingSLS(_OpenObject):
    """Internal forces of a serviceability combination: N [N], My and Mz [Nm]."""

    def __init__(self, n: float = 0.0, my: float = 0.0, mz: float = 0.0) -> None:
        self.n = n
        self.my = my
        self.mz = mz


class LoadingULS(LoadingSLS):
    """Internal forces of an ultimate combination."""


class FatigueLoading(_OpenObject):
    def __init__(self, cycles: float = 0.0) -> None:
        self.cycles = cycles


# --- materials -----------------------------------------------------------------------------


class MatConcrete(_OpenObject):
    pass


class MatReinforcement(_OpenObject):
    pass


class MatConcreteEc2(MatConcrete):
    def __init__(self, id, name, e_modulus, g_modulus, poisson, unit_mass, specific_heat,  # noqa: A002
                 thermal_expansion, thermal_conductivity, is_default, order_in_code, thermal_state, fck,
                 stone_diameter, cement_class, aggregate_type, diagram_type, silica_fume,
                 plain_concrete_diagram, dep_params) -> None:
        self.id = id
        self.name = name
        self.e_modulus = e_modulus
        self.g_modulus = g_modulus
        self.poisson = poisson
        self.unit_mass = unit_mass
        self.specific_heat = specific_heat
        self.thermal_expansion = thermal_expansion
        self.thermal_conductivity = thermal_conductivity
        self.is_default = is_default
        self.order_in_code = order_in_code
        self.thermal_state = thermal_state
        self.fck = fck
        self.stone_diameter = stone_diameter
        self.cement_class = cement_class
        self.aggregate_type = aggregate_type
        self.diagram_type = diagram_type
        self.silica_fume = silica_fume
        self.plain_concrete_diagram = plain_concrete_diagram
        self.dep_params = dep_params


class MatReinforcementEc2(MatReinforcement):
    def __init__(self, id, name, e_modulus, g_modulus, poisson, unit_mass, specific_heat,  # noqa: A002
                 thermal_expansion, thermal_conductivity, is_default, order_in_code, thermal_state, bar_surface,
                 fyk, ftk_by_fyk, epsuk, ftk, class_, type_, fabrication, diagram_type) -> None:
        self.id = id
        self.name = name
        self.e_modulus = e_modulus
        self.g_modulus = g_modulus
        self.poisson = poisson
        self.unit_mass = unit_mass
        self.specific_heat = specific_heat
        self.thermal_expansion = thermal_expansion
        self.thermal_conductivity = thermal_conductivity
        self.is_default = is_default
        self.order_in_code = order_in_code
        self.thermal_state = thermal_state
        self.bar_surface = bar_surface
        self.fyk = fyk
        self.ftk_by_fyk = ftk_by_fyk
        self.epsuk = epsuk
        self.ftk = ftk
        self.class_ = class_
        self.type_ = type_
        self.fabrication = fabrication
        self.diagram_type = diagram_type


# --- cross-sections and reinforcement ------------------------------------------------------


class CrossSection(_OpenObject):
    pass


class CrossSectionComponent(CrossSection):
    """A cross-section made of outline components with optional openings."""

    def __init__(self, id: int, name: str) -> None:  # noqa: A002
        self.id = id
        self.name = name
        self.components: list = []

    def create_component(self, outline: Sequence[Tuple[float, float]], material: MatConcrete,
                         openings: Optional[Sequence[Sequence[Tuple[float, float]]]] = None) -> None:
        self.components.append({
            "outline": tuple(tuple(point) for point in outline),
            "material": _ReferenceElement(material.id, "MatConcrete"),
            "openings": [tuple(tuple(point) for point in opening) for opening in openings or ()],
        })


# The parameter names the application accepts per parameter cross-section type.
_SECTION_PARAMETERS = {
    CrossSectionType.O: ("D",),
    CrossSectionType.RECT: ("Width", "Height"),
    CrossSectionType.TRAPEZOID: ("H", "Bb", "Bt"),
    CrossSectionType.IGN: ("H", "Bh", "Bs", "Ts", "Th", "Tw"),
    CrossSectionType.IGH: ("H", "Bh", "Bs", "Ts", "Th", "Tw", "Bfh", "Tfh"),
    CrossSectionType.BEAM_SHAPE_I_HAUNCH_CHAMFER: ("Bbf", "Hbf", "Hbfh", "Bw", "H", "Htfh", "Htf", "Btf", "Bwh"),
    CrossSectionType.TG: ("Height", "Width", "TopFlangeWidth", "WallWidth"),
    CrossSectionType.TTFH: ("Height", "Width", "TopFlangeWidth", "WallWidth", "TopFlangeHaunch"),
    CrossSectionType.TGREV: ("Height", "Width", "TopFlangeWidth", "WallWidth"),
    CrossSectionType.TCHAMFER_1: ("Height", "Width", "TopFlangeWidth", "WallWidth", "TopFlangeHaunch2", "WallHaunch2"),
    CrossSectionType.TCHAMFER_2: ("Height", "Width", "TopFlangeWidth", "WallWidth", "TopFlangeHaunch2",
                                  "WallHaunch1", "WallHaunch2"),
    CrossSectionType.TWH: ("Height", "Width", "TopFlangeWidth", "WallWidth", "WallHaunch"),
    CrossSectionType.TTFHREV: ("Height", "Width", "TopFlangeWidth", "WallWidth", "TopFlangeHaunch"),
    CrossSectionType.TWHREV: ("Height", "Width", "TopFlangeWidth", "WallWidth", "WallHaunch"),
}


class CrossSectionParameter(CrossSection):
    """A cross-section of one of the application's parametrised shapes."""

    def __init__(self, id: int, name: str, cross_section_type: CrossSectionType,  # noqa: A002
                 material: _ReferenceElement, **parameters: float) -> None:
        allowed = _SECTION_PARAMETERS.get(cross_section_type, ())
        for key in parameters:
            if key not in allowed:
                raise TypeError(f"{cross_section_type!r} takes no parameter {key!r}")
        self.id = id
        self.name = name
        self.cross_section_type = cross_section_type
        self.material = material
        self.parameters = dict(parameters)


class ReinforcedBar(_OpenObject):
    def __init__(self, coordinates: Tuple[float, float], diameter: float, material: _ReferenceElement) -> None:
        self.coordinates = coordinates
        self.diameter = diameter
        self.material = material


class Stirrup(_OpenObject):
    def __init__(self, points, diameter, material, distance, shear_check, torsion_check,
                 mandrel_diameter_factor, anchorage_length) -> None:
        self.points = points
        self.diameter = diameter
        self.material = material
        self.distance = distance
        self.shear_check = shear_check
        self.torsion_check = torsion_check
        self.mandrel_diameter_factor = mandrel_diameter_factor
        self.anchorage_length = anchorage_length


class ReinforcedCrossSection(_OpenObject):
    """A cross-section with its bars and stirrups."""

    def __init__(self, id: int, name: str, cross_section: _ReferenceElement) -> None:  # noqa: A002
        self.id = id
        self.name = name
        self.cross_section = cross_section
        self.bars: list = []
        self.stirrups: list = []

    def create_bar(self, coordinates: Tuple[float, float], diameter: float, material: MatReinforcement) -> ReinforcedBar:
        bar = ReinforcedBar(tuple(coordinates), diameter, _ReferenceElement(material.id, "MatReinforcement"))
        self.bars.append(bar)
        return bar

    def create_bar_layer(self, *, origin: Tuple[float, float], diameter: float, material: MatReinforcement,
                         number_of_bars: int, delta_y: Optional[float] = None, delta_z: Optional[float] = None) -> list:
        if number_of_bars < 2:
            raise ValueError("number_of_bars must be at least 2")
        y0, z0 = origin
        dy, dz = delta_y or 0.0, delta_z or 0.0
        steps = number_of_bars - 1
        return [self.create_bar((y0 + dy * i / steps, z0 + dz * i / steps), diameter, material)
                for i in range(number_of_bars)]

    def create_stirrup(self, points, diameter, material, distance, shear_check=None, torsion_check=None,
                       mandrel_diameter_factor=None, anchorage_length=None) -> Stirrup:
        stirrup = Stirrup(tuple(points), diameter, _ReferenceElement(material.id, "MatReinforcement"), distance,
                          True if shear_check is None else shear_check,
                          False if torsion_check is None else torsion_check,
                          4.0 if mandrel_diameter_factor is None else mandrel_diameter_factor,
                          0.0 if anchorage_length is None else anchorage_length)
        self.stirrups.append(stirrup)
        return stirrup


# --- members and check sections ------------------------------------------------------------


class CheckMember(_OpenObject):
    pass


class CheckMember1D(CheckMember):
    def __init__(self, id: int, name: str) -> None:  # noqa: A002
        self.id = id
        self.name = name


class CheckSectionExtreme(_OpenObject):
    def __init__(self, description, accidental, fatigue, frequent, fundamental, characteristic,
                 quasi_permanent) -> None:
        self.description = description
        self.accidental = accidental
        self.fatigue = fatigue
        self.frequent = frequent
        self.fundamental = fundamental
        self.characteristic = characteristic
        self.quasi_permanent = quasi_permanent


class CheckSection(_OpenObject):
    pass


class StandardCheckSection(CheckSection):
    def __init__(self, id: int, description: str, member: _ReferenceElement,  # noqa: A002
                 reinf_section: _ReferenceElement) -> None:
        self.id = id
        self.description = description
        self.member = member
        self.reinf_section = reinf_section
        self.extremes: list = []

    def create_extreme(self, *, description=None, accidental=None, fatigue=None, frequent=None, fundamental=None,
                       characteristic=None, quasi_permanent=None) -> CheckSectionExtreme:
        if description is None:
            description = f"E{len(self.extremes) + 1}"
        extreme = CheckSectionExtreme(description, accidental, fatigue, frequent, fundamental, characteristic,
                                      quasi_permanent)
        self.extremes.append(extreme)
        return extreme


class ConcreteMemberDataEc2(_OpenObject):
    def __init__(self, member: _ReferenceElement, member_type: MemberType, two_way_slab_type: TwoWaySlabType,
                 calculation_setup, coeff_kx_for_wmax, exposure_class_data, creep_coefficient,
                 relative_humidity) -> None:
        self.member = member
        self.member_type = member_type
        self.two_way_slab_type = two_way_slab_type
        self.calculation_setup = calculation_setup
        self.coeff_kx_for_wmax = coeff_kx_for_wmax
        self.exposure_class_data = exposure_class_data
        self.creep_coefficient = creep_coefficient
        self.relative_humidity = relative_humidity
