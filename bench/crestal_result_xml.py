"""Synthetic result files of the cross-section check, in the layout the result readers read: sections of
extremes, each extreme holding the eight result kinds with realistic values and the odd cases (missing
optional children, NaN and empty stresses, shear results at and off the fatigue forces).

Used by the benchmark and by the differential test of the readers.
"""
import random

FORCES = ("N", "Qy", "Qz", "Mx", "My", "Mz")
STRESS_CHECKS = ("Check_7_2_2_Concrete_fck", "Check_7_2_3_Concrete_fck", "Check_7_2_5_Tendons_fpk",
                 "Check_7_2_5_ReinforcementBars_fyk", "Check_5_10_3_2_Tendons", "Check_5_10_2_1_1_Tendons",
                 "Check_Other")


def _num(rng):
    return rng.choice([f"{rng.uniform(-1e3, 1e3):.6g}", f"{rng.uniform(0, 2):.4f}", f"{rng.uniform(-5, 5):.3E}",
                       str(rng.randint(-50, 50))])


def _values(rng, keys):
    return "".join(f"<{k}>{_num(rng)}</{k}>" for k in keys)


def _forces(rng, tag, texts=None):
    texts = texts or {f: _num(rng) for f in FORCES}
    return f"<{tag}>" + "".join(f"<{f}>{texts[f]}</{f}>" for f in FORCES) + f"</{tag}>", texts


def _kind(kind, results):
    return f"<ConcreteResult><ResultType>{kind}</ResultType><CheckResults>{results}</CheckResults></ConcreteResult>"


def _result(rng):
    return f"<Result>{rng.choice(['OK', 'NotOK', 'Warning'])}</Result>"


def extreme(rng):
    parts = []
    if rng.random() < 0.95:
        fu = [_forces(rng, name)[0] if rng.random() < 0.8 else f"<{name}/>" for name in ("Fu", "Fu1", "Fu2")]
        parts.append(_kind("Capacity", "<ConcreteCheckResultBase>" + "".join(fu) +
                           f"<CheckValue>{_num(rng)}</CheckValue>{_result(rng)}</ConcreteCheckResultBase>"))
    for kind, keys in (("Shear", ("Ved", "Vrd", "Vrdc", "Vrdmax", "Vrdr", "Vrds", "CheckValue")),
                       ("Torsion", ("Ted", "Trdc", "Trdmax", "Trds", "Trd", "CheckValue")),
                       ("Interaction", ("Ned", "Medy", "Medz", "Ved", "Ted", "CheckValue",
                                        "CheckValueShearAndTorsion", "CheckValueShearTorsionAndBending"))):
        if rng.random() < 0.9:
            parts.append(_kind(kind, f"<ConcreteCheckResultBase>{_values(rng, keys)}{_result(rng)}"
                                     "</ConcreteCheckResultBase>"))
    if rng.random() < 0.9:
        optional = "".join(f"<{k}>{_num(rng)}</{k}>" for k in ("CheckValueLongReinf", "CheckValueShearReinf")
                           if rng.random() < 0.7)
        parts.append(_kind("Detailing", f"<ConcreteCheckResultBase>{optional}<CheckValue>{_num(rng)}</CheckValue>"
                                        f"{_result(rng)}</ConcreteCheckResultBase>"))
    if rng.random() < 0.9:
        terms = [t for t in ("CrackWidthShort", "CrackWidthLong") if rng.random() < 0.8]
        parts.append(_kind("CrackWidth", "".join(
            f"<ConcreteCheckResultBase><Check>{t}</Check>{_values(rng, ('N', 'My', 'Mz', 'W', 'Wlim', 'CheckValue'))}"
            f"{_result(rng)}</ConcreteCheckResultBase>" for t in terms)))
    if rng.random() < 0.9:
        checks = []
        for _ in range(rng.randint(1, 8)):
            term = rng.choice(["StressLimitationShort", "StressLimitationLong"])
            stress = rng.choice([_num(rng), "NaN", "nan", "", _num(rng)])
            checks.append(f"<ConcreteCheckResultBase><Check>{term}</Check><TypeCheck>{rng.choice(STRESS_CHECKS)}"
                          f"</TypeCheck><Stress>{stress}</Stress><CheckValue>{_num(rng)}</CheckValue>{_result(rng)}"
                          "</ConcreteCheckResultBase>")
        parts.append(_kind("StressLimitation", "".join(checks)))
    if rng.random() < 0.8:
        high, high_texts = _forces(rng, "InternalForceMax")
        low, low_texts = _forces(rng, "InternalForceMin")
        fatigue = (f"<ConcreteCheckResultBase><Check>Fatigue</Check>{high}{low}<CheckValue>{_num(rng)}</CheckValue>"
                   f"<DecissionMethod>{rng.choice(['Simplified', 'Damage'])}</DecissionMethod>{_result(rng)}"
                   "</ConcreteCheckResultBase>")
        shears = []
        for texts in (high_texts, low_texts, None):
            forces, _ = _forces(rng, "InternalForces", texts)
            shears.append(f"<ConcreteCheckResultBase><Check>Shear</Check><Forces>{forces}</Forces>"
                          f"{_values(rng, ('Ved', 'Vrd', 'Vrdc', 'Vrdmax', 'Vrdr', 'Vrds', 'CheckValue'))}"
                          f"{_result(rng)}</ConcreteCheckResultBase>")
        rng.shuffle(shears)
        parts.append(_kind("Fatigue", fatigue + "".join(shears)))
    rng.shuffle(parts)
    return "<CheckSectionExtremeResult><Results>" + "".join(parts) + "</Results></CheckSectionExtremeResult>"


def section(rng, section_id, extremes):
    body = "".join(extreme(rng) for _ in range(extremes))
    return (f"<SectionConcreteCheckResult><SectionId>{section_id}</SectionId><Name>S {section_id}</Name>"
            f"<ExtremeResults>{body}</ExtremeResults></SectionConcreteCheckResult>")


def write(path, sections, extremes, encoding="utf-16", seed=1):
    """Writes a result file section by section (never the whole text in memory); returns its size."""
    rng = random.Random(seed)
    with open(path, "w", encoding=encoding, newline="\n") as f:
        f.write(f'<?xml version="1.0" encoding="{encoding}"?>\n<CheckResultsFile>\n')
        for i in range(1, sections + 1):
            f.write(section(rng, i, extremes) + "\n")
        f.write("</CheckResultsFile>\n")
    return path.stat().st_size


def text(sections, extremes, seed=1):
    rng = random.Random(seed)
    body = "\n".join(section(rng, i, extremes) for i in range(1, sections + 1))
    return f'<?xml version="1.0"?>\n<CheckResultsFile>\n{body}\n</CheckResultsFile>\n'
