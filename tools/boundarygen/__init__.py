"""boundarygen: the C boundary between the core and the shell, generated from
definition files (see README.md)."""
