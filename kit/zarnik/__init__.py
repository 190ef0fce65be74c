"""Stand-in for the outside Zarnik kit package.

Only the small pieces the native modules import are provided here (``core``, ``errors``,
``_vendor``, ``external``); the built extension modules are installed beside them.
"""
