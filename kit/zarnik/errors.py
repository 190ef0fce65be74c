"""Stand-in for the kit's error classes: just the ones the native modules raise or catch."""


class ExecutionError(Exception):
    """A job on a worker (or the preparation of its results) failed; the message says why."""


class ParsingError(Exception):
    """A result file could not be read as the integration expects."""


class InternalError(Exception):
    """A request to the platform failed."""
