"""Stand-in for the kit's error classes: just the ones the native modules raise or catch."""


class ExecutionError(Exception):
    """A job on a worker (or the preparation of its results) failed; the message says why."""


class ParsingError(Exception):
    """A result file could not be read as the integration expects."""


class InternalError(Exception):
    """A request to the platform failed."""


class WorkerSessionError(Exception):
    """A live worker session was lost (for instance its instance was torn down); it cannot be resumed."""


class WorkerSessionAttachError(Exception):
    """Attaching a worker session failed; ``reason`` names the cause."""

    def __init__(self, message: str, reason: str = "unknown") -> None:
        super().__init__(message)
        self.reason = reason
