"""Stand-in for the kit's package of outside-program integrations.

Holds the external-program machinery (``external_program``) with a local fake worker; the
integration modules are installed beside it.
"""
