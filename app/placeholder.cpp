// Replaced as the application grows.
