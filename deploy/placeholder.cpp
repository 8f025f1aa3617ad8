// Replaced as the deployment grows.
