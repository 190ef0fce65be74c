"""zarnik.external.quarvel: start-up, LoadingType and the actions' configurations."""
import inspect

import pytest

import zarnik.external.quarvel as quarvel
from zarnik.external.quarvel import (
    CopyNodalLoadAction,
    EnergyOptimizationAction,
    LoadingType,
    QuarvelAction,
    WriteResultsAction,
)

CASE, COMBINATION = LoadingType.LOAD_CASE, LoadingType.LOAD_COMBINATION


def test_all_and_creation_order():
    names = ["CopyNodalLoadAction", "EnergyOptimizationAction", "LoadingType", "QuarvelAction", "QuarvelAnalysis",
             "WriteResultsAction"]
    assert type(quarvel.__all__) is list and quarvel.__all__ == names
    ns = {}
    exec("from zarnik.external.quarvel import *", ns)
    assert sorted(k for k in ns if k != "__builtins__") == names
    created = [k for k in vars(quarvel) if k in names]
    assert created == ["LoadingType", "QuarvelAction", "EnergyOptimizationAction", "CopyNodalLoadAction",
                       "WriteResultsAction", "QuarvelAnalysis"]
    for name in names:
        cls = getattr(quarvel, name)
        assert cls.__module__ == "zarnik.external.quarvel" and cls.__qualname__ == name


def test_imported_globals():
    import abc
    import base64
    import enum
    import io
    import json
    import typing
    import zipfile

    import zarnik.core as core
    import zarnik.errors as errors
    import zarnik.external.external_program as external_program

    g = vars(quarvel)
    assert g["base64"] is base64 and g["json"] is json and g["ZipFile"] is zipfile.ZipFile
    assert g["ABC"] is abc.ABC and g["abstractmethod"] is abc.abstractmethod and g["Enum"] is enum.Enum
    assert g["BytesIO"] is io.BytesIO
    for name in ("List", "Tuple", "cast", "Union"):
        assert g[name] is getattr(typing, name)
    for name in ("ExternalProgram", "_JobContent", "_get_file_body"):
        assert g[name] is getattr(external_program, name)
    assert g["File"] is core.File and g["ExecutionError"] is errors.ExecutionError


@pytest.mark.parametrize("missing", ["zarnik.external.external_program", "zarnik.core", "zarnik.errors"])
def test_missing_kit_module_fails_the_import(fresh_module, missing):
    with pytest.raises(ImportError):
        fresh_module("zarnik.external.quarvel", {missing: None})


def test_loading_type():
    assert [(m.name, m.value) for m in LoadingType] == [("LOAD_CASE", 1), ("LOAD_COMBINATION", 2)]
    assert LoadingType.__bases__ == (quarvel.Enum,)


def test_action_base_is_abstract():
    assert QuarvelAction.__abstractmethods__ == frozenset({"_config"})
    with pytest.raises(TypeError, match="abstract"):
        QuarvelAction(1)

    class Bare(QuarvelAction):
        @property
        def _config(self):
            return super()._config

    bare = Bare(9)
    assert bare._id == 9
    with pytest.raises(NotImplementedError) as info:
        bare._config
    assert info.value.args == ()


def test_signatures():
    assert str(inspect.signature(QuarvelAction.__init__)) == "(self, id_: 'int')"
    assert str(inspect.signature(EnergyOptimizationAction)) == (
        "(load_cases: 'List[int]', loading_type: 'LoadingType' = <LoadingType.LOAD_CASE: 1>, *, goal: 'float', "
        "accuracy: 'float')")
    assert str(inspect.signature(CopyNodalLoadAction)) == (
        "(copy_from_to: 'List[Tuple[int, int]]', loading_type: 'LoadingType' = <LoadingType.LOAD_CASE: 1>, *, "
        "factor: 'float' = 1.0)")
    assert str(inspect.signature(WriteResultsAction)) == (
        "(load_cases: 'List[int]' = None, loading_type: 'LoadingType' = <LoadingType.LOAD_CASE: 1>)")
    for cls in (EnergyOptimizationAction, CopyNodalLoadAction, WriteResultsAction):
        assert cls.__init__.__defaults__[-1] is CASE
        assert type(vars(cls)["_config"]) is property and vars(cls)["_config"].fset is None


PAIRS = [(1, 7), (2, 8)]


@pytest.mark.parametrize(
    "make, action_id, attributes, config",
    [
        (lambda: EnergyOptimizationAction([1, 2, 3], goal=10000, accuracy=0.1), 0,
         {"load_cases": [1, 2, 3], "loading_type": CASE, "goal": 10000, "accuracy": 0.1},
         [("goal", 10000), ("accuracy", 0.1), ("loads", [1, 2, 3]), ("loadingType", 1)]),
        (lambda: EnergyOptimizationAction(None, COMBINATION, goal=1.5, accuracy=2), 0, {"load_cases": None},
         [("goal", 1.5), ("accuracy", 2), ("loads", None), ("loadingType", 2)]),
        (lambda: CopyNodalLoadAction(PAIRS, factor=1.5), 5,
         {"factor": 1.5, "copy_from_to": PAIRS, "loading_type": CASE},
         [("Factor", 1.5), ("SlsLoads", [1, 2]), ("UlsLoads", [7, 8]), ("loadingType", 1)]),
        (lambda: CopyNodalLoadAction(([3, 4], "ab"), COMBINATION), 5, {"factor": 1.0},
         [("Factor", 1.0), ("SlsLoads", [3, "a"]), ("UlsLoads", [4, "b"]), ("loadingType", 2)]),
        (lambda: CopyNodalLoadAction([]), 5, {},
         [("Factor", 1.0), ("SlsLoads", []), ("UlsLoads", []), ("loadingType", 1)]),
        (lambda: CopyNodalLoadAction(iter(PAIRS)), 5, {},  # a one-shot iterator is used up by the first list
         [("Factor", 1.0), ("SlsLoads", [1, 2]), ("UlsLoads", []), ("loadingType", 1)]),
        (lambda: WriteResultsAction(), 4, {"load_cases": None, "loading_type": CASE},
         [("FilenamePrefix", "summary"), ("LoadingType", 1)]),
        (lambda: WriteResultsAction([]), 4, {}, [("FilenamePrefix", "summary"), ("LoadingType", 1)]),
        (lambda: WriteResultsAction([1, 2], LoadingType.LOAD_COMBINATION), 4, {},
         [("FilenamePrefix", "summary"), ("LoadingType", 2), ("Loads", [1, 2])]),
        (lambda: WriteResultsAction(load_cases=(5,), loading_type=CASE), 4, {},
         [("FilenamePrefix", "summary"), ("LoadingType", 1), ("Loads", (5,))]),
    ],
)
def test_configurations(make, action_id, attributes, config):
    action = make()
    assert action._id == action_id
    for name, value in attributes.items():
        assert getattr(action, name) is value or getattr(action, name) == value
    first, second = action._config, action._config
    assert list(first.items()) == config
    assert type(first) is dict and first is not second


def test_attributes_are_kept_as_given_and_read_at_each_build():
    cases = [1, 2]
    energy = EnergyOptimizationAction(cases, goal=1, accuracy=2)
    assert energy.load_cases is cases and energy._config["loads"] is cases
    copy = CopyNodalLoadAction(PAIRS)
    assert copy._config["Factor"] == 1.0
    copy.factor = 3
    copy.loading_type = COMBINATION
    assert copy._config["Factor"] == 3 and copy._config["loadingType"] == 2
    assert copy.copy_from_to is PAIRS and copy._config["SlsLoads"] is not copy._config["SlsLoads"]
    write = WriteResultsAction()
    write.load_cases = [9]
    assert write._config["Loads"] == [9]


@pytest.mark.parametrize(
    "make, error, text",
    [
        (lambda: CopyNodalLoadAction([(1, 2, 3)]), ValueError, r"too many values to unpack \(expected 2\)$"),
        (lambda: CopyNodalLoadAction([(1,)]), ValueError, r"not enough values to unpack \(expected 2, got 1\)"),
        (lambda: CopyNodalLoadAction([iter((1, 2, 3))]), ValueError, r"too many values to unpack \(expected 2\)$"),
        (lambda: CopyNodalLoadAction([5]), TypeError, "cannot unpack non-iterable int object"),
        (lambda: CopyNodalLoadAction(5), TypeError, "'int' object is not iterable"),
        (lambda: CopyNodalLoadAction(PAIRS, 2), AttributeError, "'int' object has no attribute 'value'"),
        (lambda: EnergyOptimizationAction([1], 1, goal=1, accuracy=1), AttributeError, "value"),
        (lambda: WriteResultsAction([1], "x"), AttributeError, "value"),
    ],
)
def test_bad_values_fail_when_the_configuration_is_built(make, error, text):
    action = make()  # accepted as given
    with pytest.raises(error, match=text):
        action._config


class Boom(Exception):
    pass


def raising_at(index, items):
    for i, item in enumerate(items):
        if i == index:
            raise Boom(index)
        yield item


@pytest.mark.parametrize(
    "make",
    [
        lambda: (1, 2, 3),
        lambda: [1, 2, 3],
        lambda: {1: 7, 2: 8, 3: 9},
        lambda: "abc",
        lambda: (1,),
        lambda: [],
        lambda: 5,
        lambda: None,
        lambda: iter((1, 2, 3)),
        lambda: raising_at(0, (1, 2)),
        lambda: raising_at(2, (1, 2, 3)),  # on the look past the second value
    ],
)
def test_pair_of_three_values_fails_with_the_interpreters_unpacking_error(make):
    try:
        first, second = make()
    except Exception as error:
        expected = (type(error), str(error))
    with pytest.raises(expected[0]) as info:
        CopyNodalLoadAction([make()])._config
    assert (type(info.value), str(info.value)) == expected


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda: EnergyOptimizationAction([1], goal=1), "missing 1 required keyword-only argument: 'accuracy'"),
        (lambda: EnergyOptimizationAction(goal=1, accuracy=1), "missing 1 required positional argument: 'load_cases'"),
        (lambda: EnergyOptimizationAction([1], CASE, 1, 1), "takes from 2 to 3 positional arguments but 5 were given"),
        (lambda: CopyNodalLoadAction(), "missing 1 required positional argument: 'copy_from_to'"),
        (lambda: CopyNodalLoadAction(PAIRS, CASE, 2.0), "takes from 2 to 3 positional arguments but 4 were given"),
    ],
)
def test_required_arguments(call, text):
    with pytest.raises(TypeError, match=text):
        call()


def test_app_subclass_of_an_action():
    class Scaled(CopyNodalLoadAction):
        def __init__(self, pairs):
            super().__init__(pairs, factor=2)

        @property
        def _config(self):
            return {**super()._config, "extra": True}

    assert Scaled(PAIRS)._config == {"Factor": 2, "SlsLoads": [1, 2], "UlsLoads": [7, 8], "loadingType": 1,
                                     "extra": True}
    assert Scaled(PAIRS)._id == 5
