# Codex as a model back-end.
