// A layer's link check has no code of its own: it is the layer's whole library and the layers
// below it, linked with every symbol resolved.
