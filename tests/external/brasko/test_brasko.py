"""zarnik.external.brasko: a PythonAnalysis that names the worker integration "brasko"."""
import pytest

import zarnik.external.brasko as brasko
from zarnik.core import File
from zarnik.errors import ExecutionError
from zarnik.external.external_program import WorkerFailure, fake_worker
from zarnik.external.python import PythonAnalysis

BraskoAnalysis = brasko.BraskoAnalysis


def test_module_names():
    assert type(brasko.__all__) is list and brasko.__all__ == ["BraskoAnalysis"]
    ns = {}
    exec("from zarnik.external.brasko import *", ns)
    assert sorted(k for k in ns if k != "__builtins__") == ["BraskoAnalysis"]
    assert brasko.PythonAnalysis is PythonAnalysis


def test_class_only_names_the_integration():
    assert BraskoAnalysis.__bases__ == (PythonAnalysis,) and type(BraskoAnalysis) is type(PythonAnalysis)
    assert list(vars(BraskoAnalysis))[:3] == ["__module__", "__doc__", "_integration"]
    assert BraskoAnalysis.__module__ == "zarnik.external.brasko" and BraskoAnalysis.__qualname__ == "BraskoAnalysis"
    assert BraskoAnalysis._integration == "brasko"
    assert BraskoAnalysis.__doc__.lstrip().startswith(".. versionadded::")
    assert "script_key" in BraskoAnalysis.__doc__ and "ExecutionError" in BraskoAnalysis.__doc__


def test_runs_as_a_python_analysis_on_the_brasko_worker():
    script, data = File.from_data(b"print('run')"), File.from_data(b"1 2 3")

    def worker(job):
        assert job.file("script") == b"print('run')" and job.file("files") == [b"1 2 3"]
        return {name: b"out:" + name.encode() for name in job.content["output_filenames"]}

    analysis = BraskoAnalysis(script=script, files=[("input.txt", data)], output_filenames=["output.txt"])
    assert analysis._integration == "brasko"
    with fake_worker("brasko", worker) as jobs:
        analysis.execute(timeout=60)
    assert [(j.integration, j.version, j.timeout) for j in jobs] == [("brasko", 1, 60)]
    assert analysis.get_output_file("output.txt").getvalue() == b"out:output.txt"
    assert analysis.get_output_file("output.txt", as_file=True).getvalue_binary() == b"out:output.txt"

    def failing(job):
        raise WorkerFailure("script failed")

    with fake_worker("brasko", failing), pytest.raises(ExecutionError, match="script failed"):
        analysis.execute(timeout=60)


def test_base_of_the_kit_with_its_own_metaclass(fresh_module, stand_in_module):
    class Meta(type):
        pass

    class Analysis(metaclass=Meta):
        _integration = "python"

    module = fresh_module("zarnik.external.brasko",
                          {"zarnik.external.python": stand_in_module("zarnik.external.python", PythonAnalysis=Analysis)})
    assert type(module.BraskoAnalysis) is Meta and module.BraskoAnalysis.__bases__ == (Analysis,)
    assert module.BraskoAnalysis()._integration == "brasko" and Analysis._integration == "python"


@pytest.mark.parametrize("replacement", [None, "empty"])
def test_missing_script_analysis_fails_the_import(fresh_module, stand_in_module, replacement):
    module = stand_in_module("zarnik.external.python") if replacement else None
    with pytest.raises(ImportError):
        fresh_module("zarnik.external.brasko", {"zarnik.external.python": module})
