// Replaced as the backup grows.
