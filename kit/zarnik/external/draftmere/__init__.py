"""Stand-in for the kit's drafting package; the native ``draftmere`` module is installed here."""
