joint j {
	arc = a/b;
	location = (1, 0, 0);
	rotate {
		direction = (0, 0, 2);
		limits = 10, -10, 20;
	}
};
