"""Stand-in for the kit's script analysis: a script with input files, run on a worker.

The worker integration is read from the class attribute ``_integration``, so a subclass runs
on the worker kind it names. The job travels to the stand-in's fake worker (see
``external_program``), which returns the output files by name.
"""
from __future__ import annotations

import base64
from io import BytesIO
from typing import List, Optional, Tuple, Union

from ..core import File
from .external_program import ExternalProgram, _JobContent


def _base64(file: File) -> str:
    return base64.b64encode(file.getvalue_binary()).decode()


class PythonAnalysis(ExternalProgram):
    """Runs ``script`` (or the worker's own script ``script_key``) with ``files`` on a worker and
    brings back the files named in ``output_filenames``."""

    _integration = "python"

    def __init__(
        self,
        script: Optional[File] = None,
        files: Optional[List[Tuple[str, File]]] = None,
        output_filenames: Optional[List[str]] = None,
        *,
        script_key: Optional[str] = None,
    ) -> None:
        super().__init__(self._integration, version=1)
        self.script = script
        self.files = files or []
        self.output_filenames = output_filenames or []
        self.script_key = script_key

    def _generate_job_content(self) -> _JobContent:
        return _JobContent(
            script=None if self.script is None else _base64(self.script),
            script_key=self.script_key,
            files=[{"filename": name, "body": _base64(file)} for name, file in self.files],
            output_filenames=list(self.output_filenames),
        )

    def get_output_file(self, filename: str, *, as_file: bool = False) -> Optional[Union[BytesIO, File]]:
        """The output file ``filename`` of the finished run; None when the run sent none."""
        return self._get_result(filename, as_file=as_file)
