function yes = same_bytes(a, b)
%SAME_BYTES  Whether A and B have one class and size and the same bytes (for
%   text, the same characters): the outputs of two builds of a command.
yes = strcmp(class(a), class(b)) && isequal(size(a), size(b));
if yes && ischar(a)
    yes = strcmp(a, b);
elseif yes
    yes = isequal(typecast(a(:), 'uint8'), typecast(b(:), 'uint8'));
end
end
