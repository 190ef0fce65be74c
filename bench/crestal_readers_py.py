"""The result readers of the crestal module written in plain Python over ElementTree, path for path.

It is the peer of bench_crestal_results.py and the oracle of the differential test in
tests/crestal/test_result_readers.py: both read the same files through it and through the module.
"""
import math
import xml.etree.ElementTree as ET

SHEAR_KEYS = ("Ved", "Vrd", "Vrdc", "Vrdmax", "Vrdr", "Vrds", "CheckValue")
STRESS_CHECKS = ("Check_7_2_2_Concrete_fck", "Check_7_2_3_Concrete_fck", "Check_7_2_5_Tendons_fpk",
                 "Check_7_2_5_ReinforcementBars_fyk", "Check_5_10_3_2_Tendons", "Check_5_10_2_1_1_Tendons")
FORCES = ("N", "Qy", "Qz", "Mx", "My", "Mz")


class SectionResult:
    def __init__(self, id_, element):
        self._id = id_
        self._element = element

    @property
    def id_(self):
        return self._id

    def _iter_extreme_results(self):
        extremes = self._element.find("ExtremeResults")
        if extremes is None:
            return
        yield from extremes

    def _each(self, path, build):
        entries = []
        for extreme in self._iter_extreme_results():
            found = extreme.find(path)
            entries.append(None if found is None or len(found) == 0 else build(found))
        return entries

    def capacity(self):
        def build(r):
            entry = {}
            for key in ("Fu", "Fu1", "Fu2"):
                forces = r.find(key)
                entry[key] = None if forces is None or len(forces) == 0 else {
                    f.tag: float(f.text) for f in forces}
            entry["CheckValue"] = float(r.find("CheckValue").text)
            entry["Result"] = r.find("Result").text
            return entry

        return self._each('.//*[ResultType="Capacity"]/CheckResults/ConcreteCheckResultBase', build)

    @staticmethod
    def _numbers(r, keys):
        entry = {key: float(r.find(key).text) for key in keys}
        entry["Result"] = r.find("Result").text
        return entry

    def shear(self):
        return self._each('.//*[ResultType="Shear"]/CheckResults/ConcreteCheckResultBase',
                          lambda r: self._numbers(r, SHEAR_KEYS))

    def torsion(self):
        return self._each('.//*[ResultType="Torsion"]/CheckResults/ConcreteCheckResultBase',
                          lambda r: self._numbers(r, ("Ted", "Trdc", "Trdmax", "Trds", "Trd", "CheckValue")))

    def interaction(self):
        keys = ("Ned", "Medy", "Medz", "Ved", "Ted", "CheckValue", "CheckValueShearAndTorsion",
                "CheckValueShearTorsionAndBending")
        return self._each('.//*[ResultType="Interaction"]/CheckResults/ConcreteCheckResultBase',
                          lambda r: self._numbers(r, keys))

    def detailing(self):
        def build(r):
            long_reinf, shear_reinf = r.find("CheckValueLongReinf"), r.find("CheckValueShearReinf")
            longitudinal = None if long_reinf is None else float(long_reinf.text)
            shear = None if shear_reinf is None else float(shear_reinf.text)
            return {"longitudinal": longitudinal, "shear": shear, "CheckValue": float(r.find("CheckValue").text),
                    "CheckValueLongReinf": longitudinal, "CheckValueShearReinf": shear,
                    "Result": r.find("Result").text}

        return self._each('.//*[ResultType="Detailing"]/CheckResults/ConcreteCheckResultBase', build)

    def crack_width(self):
        def build(results):
            short = results.find('ConcreteCheckResultBase[Check="CrackWidthShort"]')
            long = results.find('ConcreteCheckResultBase[Check="CrackWidthLong"]')
            keys = ("N", "My", "Mz", "W", "Wlim", "CheckValue")
            entry = {"short": None if short is None else {k: float(short.find(k).text) for k in keys},
                     "long": None if long is None else {k: float(long.find(k).text) for k in keys}}
            if entry["short"] is not None:
                entry["short"]["Result"] = short.find("Result").text
            if entry["long"] is not None:
                entry["long"]["Result"] = long.find("Result").text
            return entry

        return self._each('.//*[ResultType="CrackWidth"]/CheckResults', build)

    def stress_limitation(self):
        def build(results):
            entry = {}
            terms = {"short": results.findall('ConcreteCheckResultBase[Check="StressLimitationShort"]'),
                     "long": results.findall('ConcreteCheckResultBase[Check="StressLimitationLong"]')}
            for term, found in terms.items():
                summary = {}
                for r in found:
                    type_check, stress = r.find("TypeCheck"), r.find("Stress")
                    if type_check is None or stress is None:
                        continue
                    value = float(stress.text or "nan")
                    summary[type_check.text] = None if math.isnan(value) else value
                entry[term] = summary or None
            for key in STRESS_CHECKS:
                entry[key] = None
                for r in results.findall(f'ConcreteCheckResultBase[TypeCheck="{key}"]'):
                    check = r.find("Check").text
                    if check == "StressLimitationShort":
                        term = "short"
                    elif check == "StressLimitationLong":
                        term = "long"
                    else:
                        raise NotImplementedError
                    if entry[key] is None:
                        entry[key] = {}
                    text = r.find("Stress").text
                    stress = None if not text or text.lower() == "nan" else float(text)
                    entry[key][term] = {"Stress": stress, "CheckValue": float(r.find("CheckValue").text),
                                        "Result": r.find("Result").text}
            return entry

        return self._each('.//*[ResultType="StressLimitation"]/CheckResults', build)

    def fatigue(self):
        def build(results):
            entry = {"fatigue": None, "shear": {}}
            base = 'ConcreteCheckResultBase[Check="Fatigue"]'
            max_forces = results.find(f"{base}/InternalForceMax")
            min_forces = results.find(f"{base}/InternalForceMin")
            entry["fatigue"] = {"CheckValue": float(results.find(f"{base}/CheckValue").text),
                                "DecisionMethod": results.find(f"{base}/DecissionMethod").text,
                                "Result": results.find(f"{base}/Result").text}
            for r in results.findall('ConcreteCheckResultBase[Check="Shear"]'):
                if all(r.findtext(f".//{n}") == max_forces.findtext(n) for n in FORCES):
                    entry["shear"]["max"] = self._numbers(r, SHEAR_KEYS)
                if all(r.findtext(f".//{n}") == min_forces.findtext(n) for n in FORCES):
                    entry["shear"]["min"] = self._numbers(r, SHEAR_KEYS)
            return entry

        return self._each('.//*[ResultType="Fatigue"]/CheckResults', build)

    def extremes(self):
        names = ("capacity", "shear", "torsion", "interaction", "crack_width", "detailing", "stress_limitation",
                 "fatigue")
        lists = [getattr(self, name)() for name in names]
        return [dict(zip(names, row)) for row in zip(*lists)]


def stream_sections(stream, chunk=1 << 16):
    """(id, element) per section, as the streaming reader hands them out; each section emptied after."""
    stream.seek(0)
    parser = ET.XMLPullParser(events=("end",))
    while True:
        data = stream.read(chunk)
        if data:
            parser.feed(data)
        else:
            parser.close()
        for _, element in parser.read_events():
            if element.tag == "SectionConcreteCheckResult":
                yield SectionResult(int(element.find("SectionId").text), element)
                del element[:]
                element.text = None
                element.attrib.clear()
        if not data:
            return


def whole_sections(content):
    """Section results of every top-level section of a whole document."""
    root = ET.fromstring(content)
    return [SectionResult(int(e.find("SectionId").text), e) for e in root.findall("SectionConcreteCheckResult")]
