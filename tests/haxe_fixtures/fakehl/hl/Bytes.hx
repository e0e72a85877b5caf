package hl;

// HashLink's bytes, for running the typed API in Haxe's interpreter: a string.
abstract Bytes(String) from String to String {}
