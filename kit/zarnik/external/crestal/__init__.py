"""Stand-in for the kit's package of the cross-section checking integration: holds the model
objects (``objects``); the native ``crestal`` module is installed beside it."""
