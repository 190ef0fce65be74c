"""A reinforced-concrete beam checked on a worker: model, input file from the platform, analysis.

There is no platform or worker on this machine: the kit's stand-ins are scripted here. The
platform answers with a small input file built from the model it receives; the worker answers
with a small result file naming the sections it was given.
"""
import base64
import gzip
import json
import xml.etree.ElementTree as ET

from zarnik.core import _post_on_addon_endpoint
from zarnik.external import external_program
from zarnik.external.crestal import objects as o
from zarnik.external.crestal.crestal import CrestalAnalysis, Model, RectSection


def platform(path, request, timeout):
    """The platform's template service: the model document in, an input file out."""
    document = json.loads(gzip.decompress(base64.b64decode(request["input"])))
    root = ET.Element("CrestalInput")
    for _, section in document["check_section_list"]:
        ET.SubElement(root, "CheckSection", id=str(section["id"]), description=section["description"],
                      extremes=str(len(section["extremes"])))
    xml = ET.tostring(root, encoding="utf-8", xml_declaration=True)
    return {"input_file": base64.b64encode(gzip.compress(xml)).decode()}


def worker(job):
    """The worker: reads the input file of the job and returns a result file in UTF-16."""
    sections = ET.fromstring(job.file("body")).findall("CheckSection")
    root = ET.Element("CrestalResults")
    for section in sections:
        ET.SubElement(root, "SectionResult", id=section.get("id"), check="OK")
    return {"body": ET.tostring(root, encoding="unicode").encode("utf-16")}


def run() -> None:
    model = Model(project_data=o.ProjectData("Demo bridge"))
    concrete = model.create_concrete_material(o.ConcreteMaterial.C30_37)
    steel = model.create_reinforcement_material(o.ReinforcementMaterial.B_500B)
    beam = model.create_beam(RectSection(0.5, 1.0), concrete)
    beam.create_bar_layer(origin=(-0.2, -0.45), diameter=0.025, material=steel, number_of_bars=4, delta_y=0.4)
    beam.create_stirrup([(-0.22, -0.47), (0.22, -0.47), (0.22, 0.47), (-0.22, 0.47)], 0.01, steel, 0.15)
    beam.create_extreme(fundamental=o.LoadingULS(n=-50e3, my=450e3), frequent=o.LoadingSLS(my=300e3))
    print(f"beam: {len(beam.bars)} bars, {len(beam.stirrups)} stirrup, {len(beam.extremes)} extreme")
    print(f"concrete fck = {concrete.fck:.3e} Pa, steel ftk = {steel.ftk:.4e} Pa")

    with _post_on_addon_endpoint.scripted(platform) as calls:
        input_file = model.generate_xml_input()
    ((path, request, timeout),) = calls
    print(f"sent to {path!r} (timeout {timeout}): {len(request['input'])} characters of gzip+base64")
    document = json.loads(gzip.decompress(base64.b64decode(request["input"])))
    print("  model document:", ", ".join(f"{key} {len(value)}" for key, value in document.items()
                                         if isinstance(value, list)))
    print("input file:", input_file.getvalue().decode())

    with external_program.fake_worker("crestal", worker) as jobs:
        analysis = CrestalAnalysis(input_file)
        analysis.execute(timeout=60)
    (job,) = jobs
    print(f"job for worker {job.integration!r} v{job.version}: {sorted(job.content)}")
    print("result file:", analysis.get_output_file().getvalue().decode("utf-16"))
