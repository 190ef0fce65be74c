"""Plain-Python twin of the crestal model builder, for the binding-overhead benchmark: the same
factories, fall-backs, unit conversions and serialisation, written as ordinary Python."""
from __future__ import annotations

import json
from enum import Enum

from zarnik.external.crestal.objects import (_MATERIAL_NAMES, _MATERIAL_PROPERTIES, BarSurface, CheckMember1D,
                                             CodeSettings, ConcAggregateType, ConcCementClass, ConcDiagramType,
                                             ConcreteMemberDataEc2, CrossSectionParameter, MatConcreteEc2,
                                             MatReinforcementEc2, MemberType, ProjectData, ReinfClass,
                                             ReinfDiagramType, ReinfFabrication, ReinforcedCrossSection, ReinfType,
                                             StandardCheckSection, ThermalState, TwoWaySlabType, _ReferenceElement)


class _EnumEncoder(json.JSONEncoder):
    def default(self, o):
        try:
            return super().default(o)
        except TypeError:
            if isinstance(o, Enum):
                return o.value
            return o._serialize()


class Model:
    def __init__(self, *, project_data=None, code_settings=None):
        self._mat_concrete_list = []
        self._mat_reinforcement_list = []
        self._cross_section_list = []
        self._reinforced_cross_section_list = []
        self._check_member_list = []
        self._check_section_list = []
        self._attribute_list = []
        self._project_data = project_data or ProjectData()
        self._code_settings = code_settings or CodeSettings()

    def _create_matconcrete_ec2(self, base_material, name=None, e_modulus=32800, g_modulus=13667, poisson=0.2,
                                unit_mass=2500, specific_heat=0.6, thermal_expansion=1e-05, thermal_conductivity=45,
                                is_default=False, order_in_code=1, thermal_state=None, fck_28=None,
                                stone_diameter=0.016, cement_class=ConcCementClass.R,
                                aggregate_type=ConcAggregateType.QUARTZITE, diagram_type=ConcDiagramType.PARABOLIC,
                                silica_fume=False, plain_concrete_diagram=False, dep_params=None):
        id_ = len(self._mat_concrete_list) + 1
        name = name or _MATERIAL_NAMES[base_material]["name"]
        fck = (fck_28 or _MATERIAL_PROPERTIES[base_material]["fck"]) * 1000000.0
        thermal_state = thermal_state or ThermalState()
        material = MatConcreteEc2(id_, name, e_modulus * 1000000.0, g_modulus * 1000000.0, poisson, unit_mass,
                                  specific_heat, thermal_expansion, thermal_conductivity, is_default, order_in_code,
                                  thermal_state, fck, stone_diameter, cement_class, aggregate_type, diagram_type,
                                  silica_fume, plain_concrete_diagram, dep_params)
        self._mat_concrete_list.append(material)
        return material

    def _create_matreinforcement_ec2(self, base_material, name=None, e_modulus=200000, g_modulus=83333, poisson=0.2,
                                     unit_mass=7850, specific_heat=0.6, thermal_expansion=1e-05,
                                     thermal_conductivity=45, is_default=False, order_in_code=1, thermal_state=None,
                                     bar_surface=BarSurface.RIBBED, fyk=None, ftk_by_fyk=None, epsuk=None, ftk=None,
                                     class_=ReinfClass.B, type_=ReinfType.BARS, fabrication=ReinfFabrication.HOT_ROLLED,
                                     diagram_type=ReinfDiagramType.BILINEAR_INCLINED):
        id_ = len(self._mat_reinforcement_list) + 1
        name = name or _MATERIAL_NAMES[base_material]["name"]
        thermal_state = thermal_state or ThermalState()
        fyk = (fyk or _MATERIAL_PROPERTIES[base_material]["fyk"]) * 1000000.0
        ftk_by_fyk = ftk_by_fyk or _MATERIAL_PROPERTIES[base_material]["ftk_by_fyk"]
        ftk = (ftk or _MATERIAL_PROPERTIES[base_material]["fyk"] * _MATERIAL_PROPERTIES[base_material]["ftk_by_fyk"]
               ) * 1000000.0
        epsuk = (epsuk or _MATERIAL_PROPERTIES[base_material]["epsuk"]) * 0.0001
        material = MatReinforcementEc2(id_, name, e_modulus * 1000000.0, g_modulus * 1000000.0, poisson, unit_mass,
                                       specific_heat, thermal_expansion, thermal_conductivity, is_default,
                                       order_in_code, thermal_state, bar_surface, fyk, ftk_by_fyk, epsuk, ftk, class_,
                                       type_, fabrication, diagram_type)
        self._mat_reinforcement_list.append(material)
        return material

    def _create_cross_section_parameter(self, cross_section_type, material, name=None, **parameters):
        id_ = len(self._cross_section_list) + 1
        section = CrossSectionParameter(id_, name or "", cross_section_type,
                                        _ReferenceElement(material.id, "MatConcrete"), **parameters)
        self._cross_section_list.append(section)
        return section

    def _create_reinforced_cross_section(self, cross_section, name=None):
        id_ = len(self._reinforced_cross_section_list) + 1
        section = ReinforcedCrossSection(id_, name or f"R{id_}", _ReferenceElement(cross_section.id, "CrossSection"))
        self._reinforced_cross_section_list.append(section)
        return section

    def _create_check_member1d(self, name=None):
        id_ = len(self._check_member_list) + 1
        member = CheckMember1D(id_, name or f"M {id_}")
        self._check_member_list.append(member)
        return member

    def _add_check_section(self, check_member, reinf_section, description=None):
        id_ = len(self._check_section_list) + 1
        section = StandardCheckSection(id_, description or f"S{id_}",
                                       _ReferenceElement(check_member.id, "CheckMember"),
                                       _ReferenceElement(reinf_section.id, "ReinforcedCrossSection"))
        self._check_section_list.append(section)
        return section

    def _add_member_data_ec2(self, member, member_type, two_way_slab_type, calculation_setup=None,
                             coeff_kx_for_wmax=None, exposure_class_data=None, creep_coefficient=None,
                             relative_humidity=None):
        self._attribute_list.append(ConcreteMemberDataEc2(
            _ReferenceElement(member.id, "CheckMember"), member_type, two_way_slab_type, calculation_setup,
            coeff_kx_for_wmax, exposure_class_data, creep_coefficient, relative_humidity))

    def _serialize(self):
        document = {
            "mat_concrete_list": [(type(o).__name__, o) for o in self._mat_concrete_list],
            "mat_reinforcement_list": [(type(o).__name__, o) for o in self._mat_reinforcement_list],
            "cross_section_list": [(type(o).__name__, o) for o in self._cross_section_list],
            "reinforced_cross_section_list": [(type(o).__name__, o) for o in self._reinforced_cross_section_list],
            "check_member_list": [(type(o).__name__, o) for o in self._check_member_list],
            "check_section_list": [(type(o).__name__, o) for o in self._check_section_list],
            "attribute_list": [(type(o).__name__, o) for o in self._attribute_list],
            "project_data": self._project_data,
            "code_settings": self._code_settings,
        }
        return json.loads(json.dumps(document, cls=_EnumEncoder))

    def create_concrete_material(self, base_material, name=None, *, unit_mass=2500, fck=None, stone_diameter=0.016,
                                 cement_class=ConcCementClass.R, aggregate_type=ConcAggregateType.QUARTZITE,
                                 diagram_type=ConcDiagramType.PARABOLIC, silica_fume=False,
                                 plain_concrete_diagram=False, dep_params=None):
        return self._create_matconcrete_ec2(base_material, name, unit_mass=unit_mass, fck_28=fck,
                                            stone_diameter=stone_diameter, cement_class=cement_class,
                                            aggregate_type=aggregate_type, diagram_type=diagram_type,
                                            silica_fume=silica_fume, plain_concrete_diagram=plain_concrete_diagram,
                                            dep_params=dep_params)

    def create_reinforcement_material(self, base_material, name=None, *, unit_mass=7850, e_modulus=200000, fyk=None,
                                      ftk_by_fyk=None, epsuk=None, type_=ReinfType.BARS, bar_surface=BarSurface.RIBBED,
                                      class_=ReinfClass.B, fabrication=ReinfFabrication.HOT_ROLLED,
                                      diagram_type=ReinfDiagramType.BILINEAR_INCLINED):
        fyk = fyk or _MATERIAL_PROPERTIES[base_material]["fyk"]
        ftk_by_fyk = ftk_by_fyk or _MATERIAL_PROPERTIES[base_material]["ftk_by_fyk"]
        return self._create_matreinforcement_ec2(base_material, name, unit_mass=unit_mass, e_modulus=e_modulus,
                                                 fyk=fyk, ftk_by_fyk=ftk_by_fyk, ftk=fyk * ftk_by_fyk, epsuk=epsuk,
                                                 type_=type_, bar_surface=bar_surface, class_=class_,
                                                 fabrication=fabrication, diagram_type=diagram_type)

    def _create_1d_section(self, member_type, cs, material, calculation_control=None, name=None, crestal_name=None,
                           exposure_classes=None, coeff_kx=None, creep_coefficient=None, relative_humidity=None, *,
                           design_member_name=None):
        cross_section = self._create_cross_section_parameter(cs._type, material, None, **cs._parameters)
        reinforced = self._create_reinforced_cross_section(cross_section, crestal_name)
        member = self._create_check_member1d(design_member_name)
        check_section = self._add_check_section(member, reinforced, name)
        self._add_member_data_ec2(member, member_type, TwoWaySlabType.SLAB, calculation_setup=calculation_control,
                                  coeff_kx_for_wmax=coeff_kx, exposure_class_data=exposure_classes,
                                  creep_coefficient=creep_coefficient, relative_humidity=relative_humidity)
        return reinforced, check_section

    def create_beam(self, cs, material, *, calculation_control=None, name=None, crestal_name=None,
                    design_member_name=None, exposure_classes=None, coeff_kx=None, creep_coefficient=None,
                    relative_humidity=None):
        reinforced, check_section = self._create_1d_section(
            MemberType.BEAM, cs, material, calculation_control, name, crestal_name, exposure_classes, coeff_kx,
            creep_coefficient, relative_humidity, design_member_name=design_member_name)
        return Member(reinforced, check_section)


class Member:
    def __init__(self, crestal, check_section):
        self._crestal = crestal
        self._check_section = check_section

    @property
    def bars(self):
        return self._crestal.bars

    def create_bar(self, coordinates, diameter, material):
        self._crestal.create_bar(coordinates, diameter, material)

    def create_extreme(self, *, description=None, accidental=None, fatigue=None, frequent=None, fundamental=None,
                       characteristic=None, quasi_permanent=None):
        self._check_section.create_extreme(description=description, accidental=accidental, fatigue=fatigue,
                                           frequent=frequent, fundamental=fundamental, characteristic=characteristic,
                                           quasi_permanent=quasi_permanent)


class RectSection:
    def __init__(self, width, height):
        self._width = width
        self._height = height

    @property
    def _type(self):
        from zarnik.external.crestal.objects import CrossSectionType

        return CrossSectionType.RECT

    @property
    def _parameters(self):
        return {"Width": self._width, "Height": self._height}
