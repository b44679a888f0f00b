"""What the build's definition-file generators share: the indented line
reader, "file:line: error:" reporting, C++ names and writing a generated file
only when its text changes."""
