"""The wire-type generator: definition files in, C++ out."""
