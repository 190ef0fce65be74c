"""What the crestal module holds, it lets go: lazy iterations left suspended in a cycle are collected,
the member factories keep nothing beyond the model, and no good call leaves objects or memory behind."""
from __future__ import annotations

import collections
import gc
import io
import sys
import tracemalloc
import weakref
import xml.etree.ElementTree as ET

import pytest

from zarnik.external.crestal import crestal as c
from zarnik.external.crestal import objects as o


class AppElement(ET.Element):
    """An app's element class: unlike the runtime's own, its instances take attributes."""


def app_tree(text: str) -> AppElement:
    parser = ET.XMLParser(target=ET.TreeBuilder(element_factory=AppElement))
    parser.feed(text)
    return parser.close()


def suspended_on_parser(advance: bool):
    parser = c.CrestalOutputFileParser(io.BytesIO(DOC))
    parser.pending = parser.section_results()
    if advance:
        parser.held = next(parser.pending)
    return parser


def suspended_on_element(advance: bool):
    element = app_tree(SECTION)
    result = c.CrestalOutputFileParser.SectionResult(1, element)
    element.pending = result._iter_extreme_results()
    if advance:
        next(element.pending)
    return element


def suspended_on_result(advance: bool):
    result = c.CrestalOutputFileParser.SectionResult(1, app_tree(SECTION))
    result.pending = result._iter_extreme_results()
    if advance:
        next(result.pending)
    return result


def suspended_nested(advance: bool):
    """An extreme iteration of a section in hand, both kept on the parser."""
    parser = c.CrestalOutputFileParser(io.BytesIO(DOC))
    parser.pending = parser.section_results()
    parser.extremes = next(parser.pending)._iter_extreme_results()
    if advance:
        next(parser.extremes)
    return parser


SUSPENDED = [suspended_on_parser, suspended_on_element, suspended_on_result, suspended_nested]


@pytest.fixture(scope="module", autouse=True)
def _documents(result_files):
    global DOC, SECTION
    DOC, SECTION = result_files.document(1, 2, 3), result_files.section(1)


@pytest.mark.parametrize("advance", [False, True], ids=["fresh", "advanced"])
@pytest.mark.parametrize("make", SUSPENDED, ids=lambda f: f.__name__)
def test_suspended_iteration_kept_on_its_own_holder_is_collected(make, advance):
    gc.collect()
    gone = [weakref.ref(make(advance)) for _ in range(30)]
    gc.collect()
    assert sum(ref() is not None for ref in gone) == 0


def test_suspended_section_iteration_lets_go_of_stream_and_tree():
    stream = io.BytesIO(DOC)
    parser = c.CrestalOutputFileParser(stream)
    parser.pending = parser.section_results()
    held = weakref.ref(next(parser.pending)._element)
    gone = weakref.ref(parser)
    del parser
    gc.collect()
    assert gone() is None and held() is None
    assert stream.tell() != 0  # dropped early: the stream stays where parsing stopped


def test_suspended_iteration_still_sees_what_it_reads():
    """What a suspended iteration holds shows among its referents, for the collector to see."""
    parser = c.CrestalOutputFileParser(io.BytesIO(DOC))
    iteration = parser.section_results()
    first = next(iteration)
    referents = gc.get_referents(iteration)
    assert parser in referents and parser._file in referents and first._element in referents
    assert [r.id_ for r in iteration] == [2, 3]


def live(*types) -> list:
    gc.collect()
    counts = collections.Counter(type(x) for x in gc.get_objects())
    return [counts[t] for t in types]


MEMBER_FACTORIES = {
    "create_beam": (c.Model, lambda m, mat: m.create_beam(c.RectSection(0.3, 0.5), mat)),
    "create_compression_member": (c.Model, lambda m, mat: m.create_compression_member(c.RectSection(0.3, 0.5), mat)),
    "create_one_way_slab": (c.Model, lambda m, mat: m.create_one_way_slab(c.GeneralShape([(0, 0), (1, 0), (0, 1)]),
                                                                          mat)),
    "_create_1d_section": (c.Model, lambda m, mat: m._create_1d_section(o.MemberType.BEAM, c.RectSection(1, 1), mat)),
    "add_member_data_ec2": (c.OpenModel, lambda m, mat: m.add_member_data_ec2(
        m.create_check_member1d(), o.MemberType.BEAM, o.TwoWaySlabType.SLAB)),
}


@pytest.mark.parametrize("factory", MEMBER_FACTORIES)
def test_member_data_leaked_per_member(factory):
    make_model, build = MEMBER_FACTORIES[factory]
    material = c.Model().create_concrete_material(o.ConcreteMaterial.C30_37)
    before = live(o.ConcreteMemberDataEc2, o._ReferenceElement)
    for _ in range(1000):
        build(make_model(), material)
    assert live(o.ConcreteMemberDataEc2, o._ReferenceElement) == before


# The leak table: one good call of each public callable, repeated; nothing may pile up.

REPEATS = 50
ALLOWED_BYTES = 32 << 10  # what the XML parser's allocations and the free lists move about between batches


def tracked() -> int:
    gc.collect()
    return len(gc.get_objects())


def counts():
    gc.collect()
    return collections.Counter(type(x).__qualname__ for x in gc.get_objects())


def read_by(call) -> list:
    """The objects a call reads from outside: its closure, and the closures of the functions in it."""
    found, todo = [], [call]
    while todo:
        f = todo.pop()
        for cell in getattr(f, "__closure__", None) or ():
            value = cell.cell_contents
            if value not in (None, True, False) and not any(value is x for x in found):
                found.append(value)
                if callable(value) and getattr(value, "__closure__", None):
                    todo.append(value)
    return found


def growth(call, watched):
    """What REPEATS more calls leave behind: {type or watched object: growth} for the objects the collector
    tracks and the reference counts that grew by REPEATS / 2 or more, and the traced bytes kept. Free lists
    and caches settle in the first calls, so the calls are measured after as many calls again."""
    action = quietly(call)
    for _ in range(REPEATS):
        action()
    before, refs = tracked(), [sys.getrefcount(x) for x in watched]
    tracemalloc.start()  # traces what is allocated from here on
    try:
        for _ in range(REPEATS):
            action()
        gc.collect()
        traced = tracemalloc.get_traced_memory()[0]
    finally:
        tracemalloc.stop()
    grown = {}
    if len(gc.get_objects()) - before >= REPEATS // 2:  # which kinds: counted once more, type by type
        before = counts()
        for _ in range(REPEATS):
            action()
        after = counts()
        grown = {name: after[name] - before[name] for name in after if after[name] - before[name] >= REPEATS // 2}
        grown = grown or {"objects": tracked() - before.total()}
    grown.update({repr(x)[:60]: sys.getrefcount(x) - n for x, n in zip(watched, refs)
                  if sys.getrefcount(x) - n >= REPEATS // 2})
    return grown, traced


def quietly(call):
    def action():
        try:
            call()
        except Exception:  # noqa: BLE001 - some good calls end in the error they are made for
            pass

    return action


def test_leak_table(uses):
    suspended = [(f"{make.__name__}({advance})", lambda make=make, advance=advance: make(advance))
                 for make in SUSPENDED for advance in (False, True)]
    table = uses + suspended
    module_values = [v for v in list(vars(c).values()) + list(vars(o).values()) if v not in (None, True, False)]
    leaking = {}
    gc.collect()
    gc.freeze()  # what exists now is left out of the counts, and out of each collection's work
    try:
        for label, call in table:
            grown, traced = growth(call, module_values + read_by(call))
            if grown or traced >= ALLOWED_BYTES:
                leaking[label] = f"{grown}, {traced} bytes"
    finally:
        gc.unfreeze()
    assert len(table) > 60
    assert not leaking, "\n".join(f"{label}: {what}" for label, what in leaking.items())
