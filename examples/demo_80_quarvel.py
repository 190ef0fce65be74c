"""Structural analysis: two actions run on the stand-in kit's fake worker, the summaries read back."""
import io
import json
import zipfile

from zarnik.external.external_program import fake_worker
from zarnik.external.quarvel import CopyNodalLoadAction, QuarvelAnalysis, WriteResultsAction


def worker(job):
    """A fake structural-analysis worker: copies the nodal loads it is told to, then writes one
    summary per requested case into the result archive, beside the model it was sent."""
    ids = json.loads(job.file("actions"))
    configs = [json.loads(text) for text in job.file("quarvel_configs")]
    loads = {1: 1000.0, 2: 2000.0}
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w") as z:
        for action_id, config in zip(ids, configs):
            if action_id == 5:
                for source, target in zip(config["SlsLoads"], config["UlsLoads"]):
                    loads[target] = loads[source] * config["Factor"]
            elif action_id == 4:
                for case in config.get("Loads") or sorted(loads):
                    summary = {"nodes": {"1": {"X": 0.0, "Y": 0.0, "Z": -loads[case] / 1e6}},
                               "members": {"1": {"Location": [0.0, 5.0], "My": [0.0, loads[case] * 5], "Fz": [loads[case]] * 2}}}
                    z.writestr(f"{config['FilenamePrefix']}_{case}.json", json.dumps(summary))
        z.writestr("results.qvm", job.file("model"))
    return {"model": archive.getvalue()}


def run() -> None:
    actions = [CopyNodalLoadAction([(1, 3), (2, 4)], factor=1.5), WriteResultsAction([1, 3, 4])]
    analysis = QuarvelAnalysis(io.BytesIO(b"<model with load cases 1 and 2>"), actions)
    with fake_worker("quarvel", worker) as jobs:
        analysis.execute(timeout=300)
    (job,) = jobs
    print("sent:", job.file("actions").decode(), [text.decode() for text in job.file("quarvel_configs")])
    print("model back:", analysis.get_model().getvalue().decode())
    for case in (1, 3, 4):
        print(f"summary of case {case}:", json.load(analysis.get_result(case)))
    try:
        analysis.get_result(2)
    except ValueError as error:
        print("case 2:", error)
