# Claude Code as a model back-end.
