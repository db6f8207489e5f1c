# Antigravity as a model back-end.
